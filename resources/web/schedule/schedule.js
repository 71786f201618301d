// The schedule: the to-do counts the client hands over (address, then "TodoNumChanged") and this week's events
// from the calendar family, which this client may refuse (306): then the page says the list is not offered.
'use strict';

(() => {
  const root = document.getElementById('root');
  const counts = vm.el('div', {class: 'pad', id: 'counts'});
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list', id: 'events'});
  // The schedule tab's own title stands above the page.
  root.append(counts, status, vm.el('div', {class: 'scroll'}, list));

  const whole = (value) => {
    const n = Number.parseInt(value, 10);
    return Number.isFinite(n) && n > 0 ? n : 0;
  };
  function showCounts(approval, calendar) {
    vm.clear(counts).append(vm.el('div', {dataset: {kind: 'approval'}}, '待审批：' + whole(approval)),
        vm.el('div', {dataset: {kind: 'calendar'}}, '待办日程：' + whole(calendar)));
  }
  showCounts(vm.query('approvalNum'), vm.query('calendarNum'));
  // The page has one tab and no settings page of its own: the hosting view hides its settings button.
  vm.call('pzinfo.switchSubTab', 'schedule', {title: '日程'}).catch(() => {});
  vm.on('TodoNumChanged', (todo) => showCounts(todo && todo.approval, todo && todo.calendar));

  const start = new Date();
  start.setHours(0, 0, 0, 0);
  const end = new Date(start.getTime() + 7 * 24 * 3600 * 1000);
  vm.call('calendar.listCalendar', String(start.getTime()), String(end.getTime())).then((reply) => {
    const events = vm.items(reply);
    events.forEach((e) => {
      const at = vm.firstOf(e, ['startTime', 'start', 'beginTime']);
      list.append(vm.el('li', {}, vm.el('div', {}, vm.label(e)), vm.el('div', {class: 'muted'}, vm.formatDay(at) + ' ' + vm.formatTime(at))));
    });
    if (events.length === 0) list.append(vm.el('li', {class: 'muted'}, '本周暂无日程'));
  }).catch((error) => {
    if (Number(error && error.code) === 306) list.append(vm.el('li', {class: 'muted'}, '本客户端暂不提供日程列表'));
    else vm.showError(status, error, '读取日程失败');
  });
  vm.ready();
})();

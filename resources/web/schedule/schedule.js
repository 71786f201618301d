// The schedule: this week's events from the calendar family.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list', id: 'events'});
  root.append(vm.el('h1', {}, '日程'), status, vm.el('div', {class: 'scroll'}, list));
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
  }).catch((error) => vm.showError(status, error, '读取日程失败'));
  vm.ready();
})();

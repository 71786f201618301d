// Announcements: the list and one announcement's text; where this client does not offer the list (306), the page
// says so.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list'});
  const detail = vm.el('div', {class: 'pad'});
  // The pane's title bar names the page.
  root.append(vm.paneHeading('', 'pzinfo'), status, vm.el('div', {class: 'scroll'}, list, detail));
  vm.showHeader('公告', 'announcement');
  vm.call('pzAnnouncement.list', JSON.stringify({pageNo: 1, pageSize: 50})).then((reply) => {
    const found = vm.items(reply);
    found.forEach((a) => list.append(vm.el('li', {onclick: () => {
      vm.clear(detail).append(vm.el('div', {class: 'card'}, vm.el('h2', {}, vm.label(a)),
          vm.el('div', {}, vm.firstOf(a, ['content', 'text', 'summary']))));
      vm.call('pzAnnouncement.read', JSON.stringify({id: vm.idOf(a)})).catch(() => {});
    }}, vm.label(a))));
    if (found.length === 0) list.append(vm.el('li', {class: 'muted'}, '暂无公告'));
  }).catch((error) => {
    // The family may be declared without being offered (306): then the page says so.
    if (Number(error && error.code) === 306) list.append(vm.el('li', {class: 'muted'}, '本客户端暂不提供公告列表'));
    else vm.showError(status, error, '读取公告失败');
  });
  vm.ready();
})();

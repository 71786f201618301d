// Urgent notices: the signed-in user's list, unread or all. A notice opens the chat of the message it is about and
// is marked read. Notices are sent from a chat message, not from here.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list', id: 'notices'});
  const tabs = [['unread', '未读'], ['all', '全部']].map(([tab, title]) => vm.el('button', {
    dataset: {tab},
    onclick: () => load(tab),
  }, title));
  root.append(vm.paneHeading('紧急通知', 'pzzell'), vm.el('div', {class: 'toolbar start'}, tabs), status,
      vm.el('div', {class: 'scroll'}, list));

  function open(notice) {
    const id = vm.firstOf(notice, ['zellId', 'id']);
    if (id) vm.call('pzzell.markZellAsRead', id).catch(() => {});
    const cid = vm.firstOf(notice, ['cid', 'conversationId']);
    const mid = vm.firstOf(notice, ['mid', 'msgId', 'messageId']);
    if (cid && mid) vm.call('pzzell.gotoConversation', cid, mid).catch((error) => vm.showError(status, error, '打开会话失败'));
  }

  // Only the latest tab's answer is shown: an earlier one may arrive after it.
  let shown = 0;
  function load(tab) {
    const mine = ++shown;
    tabs.forEach((button) => button.classList.toggle('primary', button.dataset.tab === tab));
    vm.clear(status);
    vm.clear(list).append(vm.el('li', {class: 'muted'}, '加载中…'));
    // The first page, newest first.
    vm.call('pzzell.getZellList', tab, '0', 'down', '50').then((reply) => {
      if (mine !== shown) return;
      vm.clear(list);
      const notices = vm.items((reply || {}).zellList);
      notices.forEach((n) => list.append(vm.el('li', {onclick: () => open(n)},
          vm.firstOf(n, ['content', 'text', 'title']) || vm.label(n),
          vm.el('div', {class: 'muted'}, vm.formatDay(vm.firstOf(n, ['createdAt', 'sendTime', 'time']))))));
      if (notices.length === 0) list.append(vm.el('li', {class: 'muted'}, '暂无紧急通知'));
    }).catch((error) => {
      if (mine !== shown) return;
      vm.clear(list);
      vm.showError(status, error, '读取通知失败');
    });
  }

  load('unread');
  vm.ready();
})();

// Work notices: the messages of the notices box, newest first.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list'});
  // The pane's title bar names the page.
  root.append(vm.paneHeading('', 'pzinfo'), status, vm.el('div', {class: 'scroll'}, list));
  vm.showHeader('工作通知', 'workNotification');
  vm.call('conversation.listConversations', '0', 100, {listAll: true}).then((reply) => {
    const boxes = vm.items(reply).filter((c) => /notif|notice|work/i.test(vm.firstOf(c, ['cid', 'conversationId', 'type'])));
    // The hosting view opens the box's conversation; the family reads a dictionary.
    boxes.forEach((c) => list.append(vm.el('li', {onclick: () => vm.send('conversation.activeConv',
        {cid: vm.firstOf(c, ['conversationId', 'cid']), messageId: '', keyword: '', createdAt: ''})}, vm.label(c))));
    if (boxes.length === 0) list.append(vm.el('li', {class: 'muted'}, '暂无工作通知'));
  }).catch((error) => vm.showError(status, error, '读取通知失败'));
  vm.ready();
})();

// Searching the messages of one conversation ("cid" in the address); a message found opens the conversation at it.
'use strict';

(() => {
  const cid = vm.query('cid') || '';
  const root = document.getElementById('root');
  const input = vm.el('input', {type: 'search', placeholder: '搜索本会话的聊天记录', 'aria-label': '关键词'});
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list', id: 'found'});
  root.append(vm.el('div', {class: 'pad'}, input), status, vm.el('div', {class: 'scroll'}, list));
  // The first page of hits.
  const PAGE = 50;
  let latest = 0;
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    const keyword = input.value.trim();
    const mine = ++latest;
    vm.clear(list);
    vm.clear(status);
    if (!keyword) return;
    vm.call('search.searchMessageEx', keyword, 0, PAGE, {conversationIds: [cid]}).then((reply) => {
      if (mine !== latest) return;
      const found = vm.items((vm.parsed(reply) || {}).MsgList);
      found.forEach((m) => {
        const b = m.baseMessage || m;
        const text = (b.content && b.content.textContent && b.content.textContent.text) || vm.label(m);
        // The dialog hosting this page opens the conversation at the message and closes.
        list.append(vm.el('li', {onclick: () => vm.send('conversation.activeConv', {cid: b.conversationId || cid,
          messageId: vm.firstOf(b, ['messageId']), keyword, createdAt: vm.firstOf(b, ['createdAt'])})},
        vm.el('div', {class: 'muted'}, vm.formatDay(b.createdAt) + ' ' + vm.formatTime(b.createdAt)), text));
      });
      if (found.length === 0) list.append(vm.el('li', {class: 'muted'}, '无搜索结果'));
    }).catch((error) => {
      if (mine === latest) vm.showError(status, error, '搜索失败');
    });
  });
  vm.ready();
})();

// The messages of one conversation ("cid" in the address), latest first, and a search among them; a message
// opens the conversation at it.
'use strict';

(() => {
  const cid = vm.query('cid') || '';
  const root = document.getElementById('root');
  const input = vm.el('input', {type: 'search', placeholder: '搜索本会话的聊天记录', 'aria-label': '关键词'});
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list', id: 'found'});
  root.append(vm.el('div', {class: 'pad'}, input), status, vm.el('div', {class: 'scroll'}, list));
  // The first page of hits; before any search, the conversation's latest messages.
  const PAGE = 50;
  const TYPING_PAUSE_MS = 300;
  let latest = 0;
  let typing = 0;  // the pending search of what is being typed

  const names = new Map();  // uid -> the sender's name, once the directory answered
  // Newest first, the latest messages and those found alike.
  const newestFirst = (messages) => messages.sort((a, b) =>
    Number((b.baseMessage || b).createdAt) - Number((a.baseMessage || a).createdAt));

  // A row holds a few lines of its message's text, as the search popup's results hold one.
  const LINES = 3;

  // One row per message, newest first, as the search popup shows a message: its text with its emoticons as pictures
  // and what was searched for marked, then who sent it and when; a click opens the conversation at it (the dialog
  // hosting this page then closes).
  function show(messages, keyword) {
    messages.forEach((m) => {
      const b = m.baseMessage || m;
      list.append(vm.el('li', {onclick: () => vm.send('conversation.activeConv', {cid: b.conversationId || cid,
        messageId: vm.firstOf(b, ['messageId']), keyword, createdAt: vm.firstOf(b, ['createdAt'])})},
      ...vm.messageExcerpt(m, keyword, LINES)));
    });
    vm.nameSenders(list, names);
  }

  function recent() {
    const mine = ++latest;
    vm.clear(list);
    vm.clear(status);
    if (!cid) return;
    vm.call('message.listMessage', cid, '-1', PAGE, false, {isFirstPull: true}).then((reply) => {
      if (mine !== latest) return;
      const messages = vm.items(reply).filter((m) => Number((m.baseMessage || m).recallStatus) !== 1);
      show(newestFirst(messages), '');
      if (messages.length === 0) list.append(vm.el('li', {class: 'muted'}, '暂无聊天记录'));
    }).catch((error) => {
      if (mine === latest) vm.showError(status, error, '读取聊天记录失败');
    });
  }

  function search() {
    clearTimeout(typing);
    const keyword = input.value.trim();
    if (!keyword) return recent();
    const mine = ++latest;
    vm.clear(list);
    vm.clear(status);
    vm.call('search.searchMessageEx', keyword, 0, PAGE, {conversationIds: [cid]}).then((reply) => {
      if (mine !== latest) return;
      const found = newestFirst(vm.items((vm.parsed(reply) || {}).MsgList));
      show(found, keyword);
      if (found.length === 0) list.append(vm.el('li', {class: 'muted'}, '无搜索结果'));
    }).catch((error) => {
      if (mine === latest) vm.showError(status, error, '搜索失败');
    });
  }
  // The list follows what is typed once the typing pauses; Return searches at once.
  input.addEventListener('input', () => {
    clearTimeout(typing);
    typing = setTimeout(search, TYPING_PAUSE_MS);
  });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') search();
  });
  recent();
  vm.ready();
})();

// The main search: people, groups and messages for the keyword the search bar sends; a result opens its
// conversation (at the message found) or the person's card.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const results = vm.el('div', {class: 'scroll', id: 'results'});
  root.append(status, results);
  // Enough for the popup's list; the families take the first page.
  const PAGE = 20;
  const names = new Map();  // uid -> the sender's name, once the directory answered

  function section(title, rows) {
    if (rows.length === 0) return null;
    return [vm.el('h2', {class: 'pad'}, title), vm.el('ul', {class: 'list'}, rows)];
  }

  // A group still in use (listed, or hidden until it is opened): one disbanded, left or removed from has left the
  // conversation list and opens nothing.
  const IN_USE = [0, 1];
  const listed = (g) => g.status === undefined || IN_USE.includes(Number(g.status));

  // The hosting view opens the conversation, at the message when there is one.
  function open(cid, messageId, keyword, createdAt) {
    vm.send('conversation.activeConv', {cid, messageId: messageId || '', keyword, createdAt: createdAt || ''});
  }

  // Each keystroke of the search bar starts a search: only the latest one's answers are shown.
  let latest = 0;
  function run(keyword) {
    const mine = ++latest;
    vm.clear(status);
    vm.clear(results);
    if (!keyword) return;
    Promise.allSettled([
      vm.call('pzSearch.searchContact', JSON.stringify({keyword, pageNo: 1, pageSize: PAGE}))
          .catch((error) => (/^\d+$/.test(keyword) ? [] : Promise.reject(error)))
          .then((reply) => (vm.items(reply).length || !/^\d+$/.test(keyword) ? reply : vm.userById(keyword))),
      vm.call('search.searchGroup', keyword, 0, PAGE, {}),
      vm.call('search.searchMessage', keyword, 0, PAGE, {}),
    ]).then(([people, groups, messages]) => inUse(messages).then((kept) => {
      if (mine !== latest) return;
      const value = (r) => (r === messages ? kept : r.status === 'fulfilled' ? vm.items(r.value) : []);
      results.append(...[
        section('联系人', value(people).map((p) => vm.el('li', {onclick: () => vm.send('user.showProfileWithCid',
            vm.idOf(p), '')}, vm.label(p)))),
        section('群聊', value(groups).filter(listed).map((g) => vm.el('li', {onclick: () =>
          open(vm.firstOf(g, ['conversationId', 'cid']), '', keyword, '')}, vm.label(g)))),
        // Each message as one line around the match, marked, then who sent it and when.
        section('聊天记录', value(messages).map((m) => {
          const b = m.baseMessage || m;
          return vm.el('li', {onclick: () => open(vm.firstOf(b, ['conversationId', 'cid']),
              vm.firstOf(b, ['messageId']), keyword, vm.firstOf(b, ['createdAt']))}, ...vm.messageExcerpt(m, keyword));
        })),
      ].filter(Boolean).flat());
      vm.nameSenders(results, names);
      const failed = [people, groups, messages].filter((r) => r.status === 'rejected');
      if (failed.length) vm.showError(status, failed[0].reason, '部分搜索失败');
      if (!results.firstChild && !failed.length) results.append(vm.el('div', {class: 'empty'}, '未找到与“' + keyword + '”相关的结果'));
    }));
  }

  // The messages found whose conversations are still in use: those of a group disbanded or left open nothing.
  function inUse(messages) {
    if (messages.status !== 'fulfilled') return Promise.resolve([]);
    const found = vm.items(messages.value);
    const cidOf = (m) => String(vm.firstOf(m.baseMessage || m, ['conversationId', 'cid']) || '');
    const cids = [...new Set(found.map(cidOf))];
    return Promise.all(cids.map((cid) => vm.call('conversation.getBaseConversation', cid)
        .then((c) => listed(vm.parsed(c) || {}), () => true)))
        .then((uses) => found.filter((m) => uses[cids.indexOf(cidOf(m))]));
  }

  vm.on('search.main.callSearch', (payload) => run(String((payload && payload.keyword) || '').trim()));
  // Enter in the search bar opens the first result.
  vm.on('search.main.pressKey', (payload) => {
    const first = results.querySelector('li');
    if (payload && payload.keyCode === 13 && first) first.click();
  });
  run(String(vm.query('keyword') || '').trim());
  vm.ready();
})();

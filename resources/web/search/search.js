// The main search: people, groups and messages for the keyword the search bar sends; a result opens its
// conversation or the person's card.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const results = vm.el('div', {class: 'scroll', id: 'results'});
  root.append(status, results);

  function section(title, rows) {
    if (rows.length === 0) return null;
    return [vm.el('h2', {class: 'pad'}, title), vm.el('ul', {class: 'list'}, rows)];
  }

  function run(keyword) {
    vm.clear(status);
    vm.clear(results);
    if (!keyword) return;
    Promise.allSettled([
      vm.call('pzSearch.searchContact', JSON.stringify({keyword, pageNo: 1, pageSize: 20}))
          .catch((error) => (/^\d+$/.test(keyword) ? [] : Promise.reject(error)))
          .then((reply) => (vm.items(reply).length || !/^\d+$/.test(keyword) ? reply : vm.userById(keyword))),
      vm.call('search.searchGroup', keyword, 0, 20),
      vm.call('search.searchMessage', keyword, 0, 20),
    ]).then(([people, groups, messages]) => {
      const value = (r) => (r.status === 'fulfilled' ? vm.items(r.value) : []);
      results.append(...[
        section('联系人', value(people).map((p) => vm.el('li', {onclick: () => vm.send('user.showProfileWithCid',
            vm.idOf(p), '')}, vm.label(p)))),
        section('群聊', value(groups).map((g) => vm.el('li', {onclick: () => vm.send('conversation.activeConv',
            vm.firstOf(g, ['cid', 'conversationId']))}, vm.label(g)))),
        section('聊天记录', value(messages).map((m) => {
          const cid = vm.firstOf(m, ['cid', 'conversationId']) || vm.firstOf(m.baseMessage || {}, ['conversationId']);
          return vm.el('li', {onclick: () => vm.send('conversation.activeConv', cid)}, vm.label(m));
        })),
      ].filter(Boolean).flat());
      const failed = [people, groups, messages].filter((r) => r.status === 'rejected');
      if (failed.length) vm.showError(status, failed[0].reason, '部分搜索失败');
      if (!results.firstChild && !failed.length) results.append(vm.el('div', {class: 'empty'}, '未找到与“' + keyword + '”相关的结果'));
    });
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

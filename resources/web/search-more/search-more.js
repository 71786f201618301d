// Searching the messages of one conversation ("cid" in the address).
'use strict';

(() => {
  const cid = vm.query('cid') || '';
  const root = document.getElementById('root');
  const input = vm.el('input', {type: 'search', placeholder: '搜索本会话的聊天记录', 'aria-label': '关键词'});
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list'});
  root.append(vm.el('div', {class: 'pad'}, input), status, vm.el('div', {class: 'scroll'}, list));
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    vm.clear(list);
    vm.clear(status);
    vm.call('search.searchMessageEx', input.value.trim(), cid, 0, 50).then((reply) => {
      const found = vm.items(reply);
      found.forEach((m) => {
        const b = m.baseMessage || m;
        const text = (b.content && b.content.textContent && b.content.textContent.text) || vm.label(m);
        list.append(vm.el('li', {}, vm.el('div', {class: 'muted'}, vm.formatDay(b.createdAt) + ' ' + vm.formatTime(b.createdAt)), text));
      });
      if (found.length === 0) list.append(vm.el('li', {class: 'muted'}, '无搜索结果'));
    }).catch((error) => vm.showError(status, error, '搜索失败'));
  });
  vm.ready();
})();

// Urgent notices: the list, a notice's details (marked read when opened) and the form to send one.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list', id: 'notices'});
  const detail = vm.el('div', {class: 'pad', id: 'detail'});
  const text = vm.el('textarea', {rows: 3, placeholder: '请输入紧急通知内容', 'aria-label': '通知内容'});
  const send = vm.el('button', {class: 'primary', onclick: () => sendNotice()}, '发送紧急通知');
  root.append(vm.el('h1', {}, '紧急通知'), status,
      vm.el('div', {class: 'scroll'}, list, detail),
      vm.el('div', {class: 'pad'}, text), vm.el('div', {class: 'toolbar'}, send));

  function open(item) {
    const id = vm.firstOf(item, ['zellId', 'id', 'messageId', 'mid']);
    vm.clear(detail).append(vm.el('div', {class: 'muted'}, '加载中…'));
    vm.call('pzzell.getMessageDetail', JSON.stringify({zellId: id})).then((reply) => {
      const d = vm.parsed(reply) || {};
      vm.clear(detail).append(vm.el('div', {class: 'card'}, vm.el('h2', {}, vm.label(d.data || d)),
          vm.el('div', {}, vm.firstOf(d.data || d, ['content', 'text', 'body']))));
      vm.call('pzzell.markZellAsRead', JSON.stringify({zellId: id})).catch(() => {});
    }).catch((error) => vm.showError(detail, error, '打开通知失败'));
  }

  function load() {
    vm.call('pzzell.getZellList', JSON.stringify({pageNo: 1, pageSize: 50})).then((reply) => {
      vm.clear(list);
      const notices = vm.items(reply);
      notices.forEach((n) => list.append(vm.el('li', {onclick: () => open(n)}, vm.label(n),
          vm.el('div', {class: 'muted'}, vm.formatDay(vm.firstOf(n, ['createdAt', 'sendTime', 'time']))))));
      if (notices.length === 0) list.append(vm.el('li', {class: 'muted'}, '暂无紧急通知'));
    }).catch((error) => vm.showError(status, error, '读取通知失败'));
  }

  function sendNotice() {
    const body = text.value.trim();
    if (!body) return;
    vm.call('pzzell.sendZellMessage', JSON.stringify({content: body, receivers: vm.params().receivers || []}))
        .then(() => {
          text.value = '';
          load();
        })
        .catch((error) => vm.showError(status, error, '发送通知失败'));
  }

  load();
  vm.ready();
})();

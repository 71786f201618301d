// The emoticon picker: the default emoticons; a click hands one to the chat input.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const grid = vm.el('div', {class: 'pad', id: 'emoticons'});
  root.append(status, vm.el('div', {class: 'scroll'}, grid));
  vm.call('emotion.getDefaultEmotion').then((reply) => {
    const found = vm.items(reply);
    found.forEach((e) => grid.append(vm.el('button', {title: vm.label(e), onclick: () =>
      vm.send('emotion.insertDefaultEmotion', e)}, vm.firstOf(e, ['text', 'name', 'code']))));
    if (found.length === 0) grid.append(vm.el('div', {class: 'muted'}, '暂无表情'));
  }).catch((error) => vm.showError(status, error, '读取表情失败'));
  vm.ready();
})();

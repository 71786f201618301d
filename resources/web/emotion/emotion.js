// The emoticon picker: the recently used and the default emoticons (the client's table, packed beside this page
// as DEFAULT_FACES); a click hands the emoticon to the chat input box through the hosting popup.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const recent = vm.el('div', {class: 'faces', id: 'recent'});
  const grid = vm.el('div', {class: 'faces', id: 'emoticons'});
  root.append(status, vm.el('div', {class: 'scroll pad'}, vm.el('h2', {}, '最近使用'), recent,
      vm.el('h2', {}, '默认表情'), grid));
  const faces = typeof DEFAULT_FACES === 'undefined' ? [] : DEFAULT_FACES;
  const byId = new Map(faces.map((face) => [face.id, face]));

  function button(face) {
    return vm.el('button', {class: 'face', title: face.name, 'aria-label': face.name, dataset: {id: face.id},
      onclick: () => pick(face)}, vm.el('img', {src: face.src, alt: face.name}));
  }

  // The family wraps the name in brackets for the input box, and keeps the use for the recent row.
  function pick(face) {
    vm.send('emotion.insertDefaultEmotion', face.name, face.id);
    vm.call('emotion.addRecentUseDefaultEmotion', face.id).then(showRecent).catch(() => {});
  }

  function showRecent() {
    return vm.call('emotion.getMyRecentUseDefaultEmotion').then((ids) => {
      const used = (Array.isArray(ids) ? ids : []).map((id) => byId.get(String(id))).filter(Boolean);
      vm.clear(recent).append(...used.map(button));
      if (used.length === 0) recent.append(vm.el('div', {class: 'muted'}, '暂无最近使用的表情'));
    }).catch((error) => vm.showError(status, error, '读取最近使用的表情失败'));
  }

  grid.append(...faces.map(button));
  if (faces.length === 0) grid.append(vm.el('div', {class: 'muted'}, '暂无表情'));
  showRecent();
  vm.ready();
})();

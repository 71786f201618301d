// The announcements' settings: whether new announcements notify.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const notify = vm.el('input', {type: 'checkbox', id: 'notify'});
  root.append(vm.el('h1', {}, '公告设置'), status,
      vm.el('div', {class: 'pad'}, vm.el('label', {class: 'row', for: 'notify'}, notify, '有新公告时提醒我')));
  vm.call('util.getItem', 'announcement.notify').then((value) => { notify.checked = vm.parsed(value) !== false; })
      .catch((error) => vm.showError(status, error, '读取设置失败'));
  notify.addEventListener('change', () => vm.call('util.setItem', 'announcement.notify', JSON.stringify(notify.checked))
      .catch((error) => vm.showError(status, error, '保存设置失败')));
  vm.ready();
})();

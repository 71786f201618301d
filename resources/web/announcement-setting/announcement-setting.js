// The settings of a message box the message pane shows, the announcements' unless "msgKey" names the work
// notices: whether new items notify. The client keeps no such setting of its own: the page reads the unit's
// setting through the cloud settings and shows it; nothing here can change it.
'use strict';

(() => {
  const box = vm.query('msgKey') === 'workNotification' ? {key: 'workNotification', name: '工作通知'} :
                                                          {key: 'announcement', name: '公告'};
  const root = document.getElementById('root');
  const status = vm.el('div');
  const notify = vm.el('input', {type: 'checkbox', id: 'notify', disabled: true, checked: true});
  const note = vm.el('div', {class: 'muted', id: 'note'}, '正在读取设置…');
  root.append(vm.el('h1', {}, box.name + '设置'), status,
      vm.el('div', {class: 'pad'}, vm.el('label', {class: 'row', for: 'notify'}, notify, '有新' + box.name + '时提醒我'),
          note));
  vm.call('util.getCloudSettings', box.key, 'notify').then((setting) => {
    const value = String(vm.firstOf(vm.parsed(setting), ['settingValue']) || '');
    notify.checked = value !== '0' && value !== 'false';
    note.textContent = value ? '按单位的统一设置，本客户端不能更改' : '单位未作设置，按默认提醒；本客户端不能更改';
  }).catch((error) => {
    note.textContent = '';
    vm.showError(status, error, '读取设置失败');
  });
  vm.ready();
})();

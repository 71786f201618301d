// The announcements' settings: whether new announcements notify.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const notify = vm.el('input', {type: 'checkbox', id: 'notify'});
  root.append(vm.el('h1', {}, 'Announcement settings'), status,
      vm.el('div', {class: 'pad'}, vm.el('label', {class: 'row', for: 'notify'}, notify, 'Notify me of new announcements')));
  vm.call('util.getItem', 'announcement.notify').then((value) => { notify.checked = vm.parsed(value) !== false; })
      .catch((error) => vm.showError(status, error, 'The setting could not be read'));
  notify.addEventListener('change', () => vm.call('util.setItem', 'announcement.notify', JSON.stringify(notify.checked))
      .catch((error) => vm.showError(status, error, 'The setting was not saved')));
  vm.ready();
})();

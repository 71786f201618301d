// Online meetings: start one now or join one by its number.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const number = vm.el('input', {type: 'text', placeholder: 'Meeting number', 'aria-label': 'Meeting number'});
  const failed = (what) => (error) => vm.showError(status, error, what);
  root.append(vm.el('h1', {}, 'Meetings'), status, vm.el('div', {class: 'pad'},
      vm.el('button', {class: 'primary', onclick: () => vm.call('pzConference.createConference', '{}')
          .catch(failed('The meeting was not started'))}, 'Start a meeting now'),
      vm.el('label', {}, 'Join a meeting'), vm.el('div', {class: 'row'}, number,
          vm.el('button', {onclick: () => vm.call('pzConference.joinConference', JSON.stringify({meetingNo: number.value.trim()}))
              .catch(failed('The meeting was not joined'))}, 'Join'))));
  vm.ready();
})();

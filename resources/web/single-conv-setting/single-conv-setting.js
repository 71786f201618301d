// A one-to-one conversation's settings: pinning, muting, clearing the history, and a group with this person.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const top = vm.el('input', {type: 'checkbox', id: 'top'});
  const mute = vm.el('input', {type: 'checkbox', id: 'mute'});
  const failed = (what) => (error) => vm.showError(status, error, what);
  let cid = '';
  root.append(vm.el('h1', {}, 'Chat settings'), status, vm.el('div', {class: 'pad'},
      vm.el('label', {class: 'row', for: 'top'}, top, 'Pin to the top'),
      vm.el('label', {class: 'row', for: 'mute'}, mute, 'Mute notifications'),
      vm.el('div', {class: 'toolbar'},
          vm.el('button', {onclick: () => vm.call('window.openCreateConversation').catch(failed('No group was started'))},
              'Start a group'),
          vm.el('button', {onclick: () => vm.call('groupsetting.clearChatHistory', cid)
              .catch(failed('The history was not cleared'))}, 'Clear history'))));
  top.addEventListener('change', () => vm.call('groupsetting.setTop', cid, top.checked).catch(failed('Pinning failed')));
  mute.addEventListener('change', () => vm.call('groupsetting.updateNotifyOffStatus', cid, mute.checked)
      .catch(failed('Muting failed')));
  vm.call('conversation.getActiveCid').then((active) => {
    cid = String(active || '');
    return vm.call('conversation.getBaseConversation', cid);
  }).then((reply) => {
    const c = vm.parsed(reply) || {};
    top.checked = Boolean(c.isTop || c.top);
    mute.checked = Boolean(c.notificationOff || c.isNotifyOff);
  }).catch(failed('The conversation could not be read'));
  vm.ready();
})();

// A group's settings: its name, my nickname in it, pinning and muting, and leaving it. "cid" comes from the
// active conversation.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const title = vm.el('input', {type: 'text', 'aria-label': 'Group name'});
  const nick = vm.el('input', {type: 'text', 'aria-label': 'My nickname in the group'});
  const top = vm.el('input', {type: 'checkbox', id: 'top'});
  const mute = vm.el('input', {type: 'checkbox', id: 'mute'});
  const members = vm.el('ul', {class: 'list'});
  let cid = vm.query('cid') || '';
  const failed = (what) => (error) => vm.showError(status, error, what);
  root.append(vm.el('h1', {}, 'Group settings'), status, vm.el('div', {class: 'scroll pad'},
      vm.el('label', {}, 'Group name'), vm.el('div', {class: 'row'}, title, vm.el('button', {onclick: () =>
        vm.call('groupsetting.updateTitle', cid, title.value.trim()).catch(failed('The name was not changed'))}, 'Save')),
      vm.el('label', {}, 'My nickname in the group'), vm.el('div', {class: 'row'}, nick, vm.el('button', {onclick: () =>
        vm.call('groupsetting.setGroupNick', cid, nick.value.trim()).catch(failed('The nickname was not changed'))}, 'Save')),
      vm.el('label', {class: 'row', for: 'top'}, top, 'Pin to the top'),
      vm.el('label', {class: 'row', for: 'mute'}, mute, 'Mute notifications'),
      vm.el('h2', {}, 'Members'), members,
      vm.el('div', {class: 'toolbar'}, vm.el('button', {onclick: () => vm.call('groupsetting.addMembers', cid)
          .catch(failed('Members were not added'))}, 'Add members'),
      vm.el('button', {onclick: () => vm.call('groupsetting.quitGroup', cid).catch(failed('You did not leave the group'))},
          'Leave group'))));
  top.addEventListener('change', () => vm.call('groupsetting.setTop', cid, top.checked).catch(failed('Pinning failed')));
  mute.addEventListener('change', () => vm.call('groupsetting.updateNotifyOffStatus', cid, mute.checked)
      .catch(failed('Muting failed')));

  function load() {
    if (!cid) return;
    vm.call('conversation.getBaseConversation', cid).then((reply) => {
      const c = vm.parsed(reply) || {};
      title.value = vm.firstOf(c, ['title', 'name']);
      top.checked = Boolean(c.isTop || c.top);
      mute.checked = Boolean(c.notificationOff || c.isNotifyOff);
    }).catch(failed('The group could not be read'));
    vm.call('groupsetting.getGroupNick', cid).then((value) => { nick.value = String(vm.parsed(value) || ''); }).catch(() => {});
    vm.call('conversation.listMembers', cid, 0, 200).then((reply) => {
      vm.clear(members);
      vm.items(reply).forEach((m) => members.append(vm.el('li', {onclick: () => vm.send('user.showProfileWithCid',
          vm.idOf(m.openIdEx || m), cid)}, vm.label(m))));
    }).catch(failed('The members could not be read'));
  }
  if (cid) load();
  else vm.call('conversation.getActiveCid').then((active) => { cid = String(active || ''); load(); }).catch(failed('No conversation'));
  vm.ready();
})();

// A one-to-one conversation's settings: pinning, muting, clearing the history, and a group with this person.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const top = vm.el('input', {type: 'checkbox', id: 'top'});
  const mute = vm.el('input', {type: 'checkbox', id: 'mute'});
  const failed = (what) => (error) => vm.showError(status, error, what);
  let cid = '';
  root.append(vm.el('h1', {}, '聊天设置'), status, vm.el('div', {class: 'pad'},
      vm.el('label', {class: 'row', for: 'top'}, top, '置顶聊天'),
      vm.el('label', {class: 'row', for: 'mute'}, mute, '消息免打扰'),
      vm.el('div', {class: 'toolbar'},
          vm.el('button', {onclick: () => vm.call('window.openCreateConversation').catch(failed('发起群聊失败'))},
              '发起群聊'),
          vm.el('button', {onclick: () => vm.call('groupsetting.clearChatHistory', cid)
              .catch(failed('清空聊天记录失败'))}, '清空聊天记录'))));
  top.addEventListener('change', () => vm.call('groupsetting.setTop', cid, top.checked).catch(failed('置顶失败')));
  mute.addEventListener('change', () => vm.call('groupsetting.updateNotifyOffStatus', cid, mute.checked)
      .catch(failed('设置免打扰失败')));
  vm.call('conversation.getActiveCid').then((active) => {
    cid = String(active || '');
    return vm.call('conversation.getBaseConversation', cid);
  }).then((reply) => {
    const c = vm.parsed(reply) || {};
    top.checked = Boolean(c.isTop || c.top);
    mute.checked = Boolean(c.notificationOff || c.isNotifyOff);
  }).catch(failed('读取会话失败'));
  vm.ready();
})();

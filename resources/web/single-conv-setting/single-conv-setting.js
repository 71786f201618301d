// A one-to-one conversation's settings: pinning, muting, clearing the history, and a group with this person.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  // Usable once the conversation's state has come, so that a tick is neither lost nor overwritten.
  const top = vm.el('input', {type: 'checkbox', id: 'top', disabled: true});
  const mute = vm.el('input', {type: 'checkbox', id: 'mute', disabled: true});
  const failed = (what) => (error) => vm.showError(status, error, what);
  const act = (call, what) => vm.attempt(status, call, what);
  let cid = '';
  const me = String(vm.query('myId') || '');
  // The other person of a one-to-one conversation ("<uid>:<uid>").
  const others = () => cid.split(':').filter((uid) => uid && uid !== me);
  root.append(vm.el('h1', {}, '聊天设置'), status, vm.el('div', {class: 'pad'},
      vm.el('label', {class: 'row', for: 'top'}, top, '置顶聊天'),
      vm.el('label', {class: 'row', for: 'mute'}, mute, '消息免打扰'),
      vm.el('div', {class: 'toolbar'},
          // The hosting view starts a group with the other person of this conversation; the family sends it that and
          // answers nothing the page could use.
          vm.el('button', {disabled: true, onclick: () => vm.send('window.openCreateConversation', others(), cid)},
              '发起群聊'),
          // The whole history goes at once: only after the user said so.
          vm.el('button', {disabled: true, onclick: () => vm.confirm('清空聊天记录', '确定要清空聊天记录吗？清空后不能恢复。')
              .then((sure) => sure &&
                  act(() => vm.call('groupsetting.clearChatHistory', cid), '清空聊天记录失败'))
              .catch(failed('清空聊天记录失败'))}, '清空聊天记录'))));
  top.addEventListener('change', () => act(() => vm.call('groupsetting.setTop', cid, top.checked), '置顶失败'));
  // The family takes the status as an integer: 1 mutes, 0 lets notifications through.
  mute.addEventListener('change', () => act(() => vm.call('groupsetting.updateNotifyOffStatus', cid,
      mute.checked ? 1 : 0), '设置免打扰失败'));
  vm.call('conversation.getActiveCid').then((active) => {
    cid = String(active || '');
    return vm.call('conversation.getBaseConversation', cid);
  }).then((reply) => {
    const c = vm.parsed(reply) || {};
    // A pinned conversation has a non-zero "sort"; a muted one a non-zero "notificationOff".
    top.checked = Number(c.sort) > 0;
    mute.checked = Number(c.notificationOff) !== 0;
    root.querySelectorAll('input, button').forEach((control) => { control.disabled = false; });
  }).catch(failed('读取会话失败'));
  vm.ready();
})();

// A group's settings: its name, my nickname in it, pinning and muting, its members (the owner removes them or hands
// the group over to one), and leaving it (the owner may disband it). "cid" comes from the active conversation.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const title = vm.el('input', {type: 'text', 'aria-label': '群名称'});
  const nick = vm.el('input', {type: 'text', 'aria-label': '我在本群的昵称'});
  // Usable once the group's state has come, so that a tick is neither lost nor overwritten.
  const top = vm.el('input', {type: 'checkbox', id: 'top', disabled: true});
  const mute = vm.el('input', {type: 'checkbox', id: 'mute', disabled: true});
  const members = vm.el('ul', {class: 'list'});
  let cid = vm.query('cid') || '';
  const failed = (what) => (error) => vm.showError(status, error, what);
  const act = (call, what) => vm.attempt(status, call, what);
  // Asks in the client's message box, then calls; the list shows the outcome.
  const asked = (heading, text, call, what) => vm.confirm(heading, text)
      .then((sure) => sure && act(() => call().then(load), what)).catch(failed(what));
  // Shown once the group's owner is known to be me.
  const disband = vm.el('button', {hidden: true, onclick: () => asked('解散群聊', '确定解散该群聊吗？',
      () => vm.call('groupsetting.disbandGroup', cid), '解散群聊失败')}, '解散群聊');
  root.append(vm.el('h1', {}, '群设置'), status, vm.el('div', {class: 'scroll pad'},
      vm.el('label', {}, '群名称'), vm.el('div', {class: 'row'}, title, vm.el('button', {onclick: () =>
        act(() => vm.call('groupsetting.updateTitle', cid, title.value.trim()), '修改群名称失败')}, '保存')),
      vm.el('label', {}, '我在本群的昵称'), vm.el('div', {class: 'row'}, nick, vm.el('button', {onclick: () =>
        act(() => vm.call('groupsetting.setGroupNick', cid, nick.value.trim()), '修改昵称失败')}, '保存')),
      vm.el('label', {class: 'row', for: 'top'}, top, '置顶聊天'),
      vm.el('label', {class: 'row', for: 'mute'}, mute, '消息免打扰'),
      vm.el('h2', {}, '群成员'), members,
      // The hosting view opens its member picker under this title and answers once the members are in.
      vm.el('div', {class: 'toolbar'}, vm.el('button', {onclick: () =>
        act(() => vm.call('groupsetting.addMembers', cid, '添加成员').then(load), '添加成员失败')}, '添加成员'),
      vm.el('button', {onclick: quit}, '退出群聊'), disband)));
  top.addEventListener('change', () => act(() => vm.call('groupsetting.setTop', cid, top.checked), '置顶失败'));
  // The family takes the status as an integer: 1 mutes, 0 lets notifications through.
  mute.addEventListener('change', () => act(() => vm.call('groupsetting.updateNotifyOffStatus', cid,
      mute.checked ? 1 : 0), '设置免打扰失败'));

  let me = '';
  let owner = '';
  let memberCount = 0;
  const mine = () => Boolean(me) && owner === me;
  // The server refuses an owner who would leave others behind: say why instead of asking it.
  function quit() {
    if (mine() && memberCount > 1) return vm.showError(status, {message: '群主需先转让群主才能退出群聊'});
    return act(() => vm.call('groupsetting.quitGroup', cid), '退出群聊失败');
  }
  // The owner hands the group over to a member, or takes them out of it, once asked.
  function ownerButtons(uid, name) {
    if (!mine() || uid === me) return null;
    const button = (kind, text, ask) => vm.el('button', {class: kind, onclick: (e) => {
      e.stopPropagation();
      ask();
    }}, text);
    return [button('owner', '设为群主', () => asked('转让群主', '确定将群主转让给' + name + '吗？',
        () => vm.call('groupsetting.transferOwner', cid, uid), '转让群主失败')),
    button('remove', '移除', () => asked('移出群聊', '确定将' + name + '移出群聊吗？',
        () => vm.call('groupsetting.removeMembers', cid, [uid]), '移出群成员失败'))];
  }

  function load() {
    if (!cid) return;
    const group = vm.call('conversation.getBaseConversation', cid).then((reply) => {
      const c = vm.parsed(reply) || {};
      owner = vm.firstOf(c, ['ownerId']);
      title.value = vm.firstOf(c, ['title', 'name']);
      // A pinned conversation has a non-zero "sort"; a muted one a non-zero "notificationOff".
      top.checked = Number(c.sort) > 0;
      mute.checked = Number(c.notificationOff) !== 0;
      top.disabled = false;
      mute.disabled = false;
    });
    group.catch(failed('读取群信息失败'));
    vm.call('groupsetting.getGroupNick', cid).then((value) => { nick.value = String(vm.parsed(value) || ''); }).catch(() => {});
    // The members come as ids; the user family names them. Who owns the group is known before they show.
    Promise.all([vm.call('conversation.listMembers', cid, 0, 200), vm.call('my.getMyOpenId').catch(() => ''),
      group.catch(() => null)]).then(([reply, own]) => {
      me = String(vm.parsed(own) || '');
      const ids = ((vm.parsed(reply) || {}).groupMemberModelList || [])
          .map((m) => vm.firstOf((m && m.openIdEx) || {}, ['openId'])).filter(Boolean);
      return vm.profiles(ids).catch(() => []).then((found) => {
        const names = new Map(found.map((p) => [String(p.uid), p.nick || p.name || '']));
        memberCount = ids.length;
        disband.hidden = !mine();
        vm.clear(members);
        ids.forEach((uid) => members.append(vm.el('li', {class: 'row', dataset: {uid},
          onclick: () => vm.send('user.showProfileWithCid', uid, cid)},
        vm.el('span', {class: 'name'}, names.get(uid) || uid), uid === owner && vm.el('span', {class: 'muted'}, '群主'),
        ownerButtons(uid, names.get(uid) || uid))));
      });
    }).catch(failed('读取群成员失败'));
  }
  if (cid) load();
  else vm.call('conversation.getActiveCid').then((active) => { cid = String(active || ''); load(); }).catch(failed('未选择会话'));
  vm.ready();
})();

// A group's settings: its name, my nickname in it, pinning and muting, its members (the owner removes them), and
// leaving it. "cid" comes from the active conversation.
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
  root.append(vm.el('h1', {}, '群设置'), status, vm.el('div', {class: 'scroll pad'},
      vm.el('label', {}, '群名称'), vm.el('div', {class: 'row'}, title, vm.el('button', {onclick: () =>
        vm.call('groupsetting.updateTitle', cid, title.value.trim()).catch(failed('修改群名称失败'))}, '保存')),
      vm.el('label', {}, '我在本群的昵称'), vm.el('div', {class: 'row'}, nick, vm.el('button', {onclick: () =>
        vm.call('groupsetting.setGroupNick', cid, nick.value.trim()).catch(failed('修改昵称失败'))}, '保存')),
      vm.el('label', {class: 'row', for: 'top'}, top, '置顶聊天'),
      vm.el('label', {class: 'row', for: 'mute'}, mute, '消息免打扰'),
      vm.el('h2', {}, '群成员'), members,
      // The hosting view opens its member picker under this title and answers once the members are in.
      vm.el('div', {class: 'toolbar'}, vm.el('button', {onclick: () => vm.call('groupsetting.addMembers', cid, '添加成员')
          .then(load).catch(failed('添加成员失败'))}, '添加成员'),
      vm.el('button', {onclick: () => vm.call('groupsetting.quitGroup', cid).catch(failed('退出群聊失败'))},
          '退出群聊'))));
  top.addEventListener('change', () => vm.call('groupsetting.setTop', cid, top.checked).catch(failed('置顶失败')));
  // The family takes the status as an integer: 1 mutes, 0 lets notifications through.
  mute.addEventListener('change', () => vm.call('groupsetting.updateNotifyOffStatus', cid, mute.checked ? 1 : 0)
      .catch(failed('设置免打扰失败')));

  let me = '';
  let owner = '';
  // The owner takes a member out of the group, once asked.
  function removeButton(uid, name) {
    if (!me || owner !== me || uid === me) return null;
    return vm.el('button', {class: 'remove', onclick: (e) => {
      e.stopPropagation();
      vm.confirm('移出群聊', '确定将' + name + '移出群聊吗？')
          .then((sure) => sure && vm.call('groupsetting.removeMembers', cid, [uid]).then(load))
          .catch(failed('移出群成员失败'));
    }}, '移除');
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
        vm.clear(members);
        ids.forEach((uid) => members.append(vm.el('li', {class: 'row', dataset: {uid},
          onclick: () => vm.send('user.showProfileWithCid', uid, cid)},
        vm.el('span', {class: 'name'}, names.get(uid) || uid), removeButton(uid, names.get(uid) || uid))));
      });
    }).catch(failed('读取群成员失败'));
  }
  if (cid) load();
  else vm.call('conversation.getActiveCid').then((active) => { cid = String(active || ''); load(); }).catch(failed('未选择会话'));
  vm.ready();
})();

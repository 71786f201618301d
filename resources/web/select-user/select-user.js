// The people picker: recent conversations and a directory search; the choice goes back to the opener through
// the window family. Opened as "selectUserModal", "selectUserModalEx" (with a message) or "createConversation".
'use strict';

(() => {
  const options = vm.params();
  const withMessage = document.body.dataset.page === 'selectUserModalEx';
  const max = Number(options.maxItems) > 0 ? Number(options.maxItems) : 100;
  // A conversation picker (forwarding) offers the recent group conversations too; they go back as "cids".
  const CONVERSATIONS = 5;
  const pickConversations = Number((options.currentPanelOptions || {}).type) === CONVERSATIONS;
  const GROUP = 'cid:';  // the key of a picked conversation, beside the uids of picked people
  const required = new Set(((options.requiredItems || {}).uids || []).map(String));
  // Adding to a group: its members stay chosen, and are marked as in it rather than counted as picked.
  const membersOf = String(((options.requiredItems || {}).cidsForMembers || {}).cId || '');
  const members = new Set();
  const chosen = new Map();  // uid -> name
  for (const uid of ((options.selectedItems || {}).uids || []).map(String)) chosen.set(uid, uid);
  for (const uid of required) chosen.set(uid, uid);

  const root = document.getElementById('root');
  const search = vm.el('input', {type: 'search', placeholder: '按姓名或用户ID搜索', 'aria-label': '搜索人员'});
  const status = vm.el('div');
  const list = vm.el('ul', {class: 'list', id: 'candidates'});
  const picked = vm.el('div', {class: 'pad muted', id: 'picked'});
  const message = withMessage ? vm.el('textarea', {rows: 2, placeholder: '留言（选填）', id: 'message'}) : null;
  const ok = vm.el('button', {class: 'primary', onclick: () => finish()}, '确定');
  root.append(vm.el('div', {class: 'pad'}, search), status, vm.el('div', {class: 'scroll'}, list), picked);
  if (message) root.append(vm.el('div', {class: 'pad'}, message));
  root.append(vm.el('div', {class: 'toolbar'}, vm.el('button', {onclick: () => cancel()}, '取消'), ok));

  // The user, once known: required, they are a member anyway and are not listed among the chosen.
  let self = '';
  const newlyChosen = () => [...chosen].filter(([uid]) => !members.has(uid));
  const shownChosen = () => newlyChosen().filter(([uid]) => !(uid === self && required.has(uid))).map(([, name]) => name);

  function showPicked() {
    const names = shownChosen();
    picked.textContent = names.length === 0 ? (pickConversations ? '未选择会话' : '未选择人员') : '已选择：' + names.join('、');
    ok.disabled = names.length === 0;
  }

  function row(uid, name) {
    const box = vm.el('input', {type: 'checkbox', checked: chosen.has(uid), disabled: required.has(uid)});
    const dataset = uid.startsWith(GROUP) ? {cid: uid.slice(GROUP.length)} : {uid};
    box.addEventListener('change', () => {
      if (box.checked && newlyChosen().length >= max) {
        box.checked = false;
        status.textContent = '最多选择' + max + '人';
        return;
      }
      if (box.checked) chosen.set(uid, name);
      else chosen.delete(uid);
      showPicked();
    });
    if (chosen.has(uid)) chosen.set(uid, name);
    return vm.el('li', {dataset}, vm.el('label', {class: 'row'}, box, vm.el('span', {class: 'avatar'}, name.replace(/\s+/g, '').slice(-2)), name,
        members.has(uid) ? vm.el('span', {class: 'muted member'}, '已在群中') : null));
  }

  function showRows(rows, empty = '未找到人员') {
    vm.clear(list);
    rows.forEach(([uid, name]) => list.append(row(uid, name)));
    if (rows.length === 0) list.append(vm.el('li', {class: 'muted'}, empty));
    showPicked();
    showPictures(rows.map(([uid]) => uid).filter((uid) => !uid.startsWith(GROUP)));
  }

  // The people's pictures over their initials, as the chat and the contacts show them.
  function showPictures(uids) {
    if (uids.length === 0) return;
    vm.profiles(uids).then((found) => {
      for (const p of found) {
        const node = list.querySelector('li[data-uid="' + CSS.escape(String(p.uid)) + '"] .avatar');
        if (node && p.avatarUrl) vm.showPicture(node, p.avatarUrl);
      }
    }).catch(() => {});  // the initials stay
  }

  // The people chosen before the page opened come as ids: the user family names them.
  function nameChosen() {
    if (chosen.size === 0) return;
    vm.profiles([...chosen.keys()]).then((found) => {
      for (const p of found) {
        const uid = String(p.uid);
        if (chosen.has(uid) && (p.nick || p.name)) chosen.set(uid, p.nick || p.name);
      }
      showPicked();
    }).catch(() => {});
  }

  function recent() {
    vm.clear(list).append(vm.el('li', {class: 'muted'}, '正在加载最近会话…'));
    Promise.all([vm.call('my.getMyOpenId'), vm.call('conversation.listConversations', '0', 50, {})])
        .then(([me, conversations]) => {
          const own = String(vm.parsed(me));
          const rows = [];
          for (const c of vm.items(conversations)) {
            const cid = vm.firstOf(c, ['cid', 'conversationId']);
            const ids = cid.split(':');
            // One-to-one conversations are named "<uid>:<uid>".
            if (ids.length !== 2) {
              if (pickConversations && cid) rows.push([GROUP + cid, vm.firstOf(c, ['title', 'name']) || cid]);
              continue;
            }
            const other = ids[0] === own ? ids[1] : ids[0];
            rows.push([other, vm.firstOf(c, ['title', 'name']) || other]);
          }
          showRows(rows, '暂无最近会话，请搜索人员');
        })
        .catch((error) => vm.showError(status, error, '读取最近会话失败'));
  }

  let timer = 0;
  search.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      const keyword = search.value.trim();
      if (!keyword) return recent();
      vm.clear(status);
      vm.call('pzSearch.searchContact', JSON.stringify({keyword, pageNo: 1, pageSize: 30}))
          .then((reply) => vm.items(reply).map((p) => [vm.idOf(p), vm.label(p)]))
          .catch((error) => {
            vm.showError(status, error, '搜索通讯录失败');
            return [];
          })
          .then((rows) => (rows.length || !/^\d+$/.test(keyword) ? rows : vm.userById(keyword)
              .then((people) => people.map((p) => [keyword, p.nick || p.name || keyword])).catch(() => [])))
          .then(showRows);
    }, 200);
  });

  function finish() {
    // Forwarding reads "uids" and "cids" under "ids"; starting a conversation reads "selectedUids" and the conv*
    // fields.
    const uids = [...chosen.keys()].filter((key) => !key.startsWith(GROUP));
    const cids = [...chosen.keys()].filter((key) => key.startsWith(GROUP)).map((key) => key.slice(GROUP.length));
    const result = {ids: {uids, cids}, uids, cids, names: [...chosen.values()], selectedUids: uids,
      convName: [...chosen.values()].join(', ').slice(0, 64), convTag: 0, convOrgId: '', convIcon: ''};
    if (message) result.message = message.value;
    // The family takes the error, the data and a callback value, which it reads but does not use.
    vm.call('window.resolveData', null, result, {}).catch((error) => vm.showError(status, error, '提交选择失败'));
  }
  // Cancelling hands the opener nothing; a page whose opener is gone closes its own window.
  function cancel() {
    vm.call('window.resolveData', {code: 1, message: 'cancel'}, {}, {}).catch(() => vm.send('window.closeModalWnd'));
  }

  // The group's members come before any row, so that none of them is ever offered.
  function loadMembers() {
    if (!membersOf) return Promise.resolve();
    return vm.call('conversation.listMembers', membersOf, 0, 1000).then((reply) => {
      for (const m of (vm.parsed(reply) || {}).groupMemberModelList || []) {
        const uid = vm.firstOf((m && m.openIdEx) || {}, ['openId']);
        if (!uid) continue;
        members.add(uid);
        required.add(uid);
        if (!chosen.has(uid)) chosen.set(uid, uid);
      }
    }).catch((error) => vm.showError(status, error, '读取群成员失败'));
  }

  loadMembers().then(() => {
    recent();
    showPicked();
    nameChosen();
  });
  showPicked();
  vm.call('my.getMyOpenId').then((me) => {
    self = String(vm.parsed(me));
  }).catch(() => {}).then(() => {
    picked.dataset.user = self ? 'known' : 'unknown';
    showPicked();
  });
  vm.ready();
})();

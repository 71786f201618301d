// The directory: my units, each opening into its sub-units and people; a person opens the profile card.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const tree = vm.el('ul', {class: 'list tree'});
  // The tab's own title stands above the page.
  root.append(status, vm.el('div', {class: 'scroll'}, tree));
  // Enough for the units and people of one level; the directory pages beyond it.
  const PAGE = {pageNo: 1, pageSize: 100};

  function showPerson(account) {
    vm.send('pzContact.showPerson', JSON.stringify({accountId: vm.idOf(account),
      tenantId: vm.firstOf(account, ['tenantId']), applyId: '', isFromNewContact: false}));
  }

  // The first object of a reply, breadth first through its envelopes, that `pick` makes something of.
  function find(reply, pick) {
    const queue = [vm.parsed(reply)];
    while (queue.length) {
      const value = queue.shift();
      if (!value || typeof value !== 'object') continue;
      const found = pick(value);
      if (found) return found;
      queue.push(...Object.values(value).map(vm.parsed));
    }
    return null;
  }

  const basePropertiesOf = (line) =>
    (line && line.employeePosition && line.employeePosition.govaffairsBaseProperties) || {};
  const positionsOf = (account) => (Array.isArray(account.employeePositionLines) ? account.employeePositionLines : []);

  // The account record's units ({code, name}): one per position, named in its base properties.
  function unitsOf(reply) {
    const units = new Map();
    const account = find(reply, (v) => (Array.isArray(v.employeePositionLines) ? v : null));
    for (const line of account ? positionsOf(account) : []) {
      const unit = basePropertiesOf(line).govEmpPosUnit;
      const code = vm.firstOf(unit, ['code']);
      if (code && !units.has(code)) units.set(code, {code, name: vm.firstOf(unit, ['name'])});
    }
    return [...units.values()];
  }

  // The units the user opened: the client loads the page afresh at every visit of the tab, and the tree opens as
  // the user left it, for as long as the page's session lasts.
  const OPENED = 'contact.opened';
  const opened = new Set((() => {
    try {
      const kept = JSON.parse(sessionStorage.getItem(OPENED) || '[]');
      return Array.isArray(kept) ? kept.map(String) : [];
    } catch (e) {
      return [];
    }
  })());
  function keepOpened() {
    try {
      sessionStorage.setItem(OPENED, JSON.stringify([...opened]));
    } catch (e) {
      // Without a session store the tree opens closed.
    }
  }
  // A directory whose units name each other opens no deeper than this by itself.
  const DEEPEST_REOPENED = 12;

  // A unit opens into its sub-units, then its people.
  function unit(u, depth) {
    const children = vm.el('ul', {class: 'list'});
    let open = false;
    const mark = vm.el('span', {}, '▸ ');
    const show = (opening) => {
      open = opening;
      mark.textContent = open ? '▾ ' : '▸ ';
      if (open) opened.add(u.code);
      else opened.delete(u.code);
      keepOpened();
      if (!open) return vm.clear(children);
      load(children, u.code, depth + 1);
    };
    const row = vm.el('li', {style: {paddingLeft: 16 + depth * 16 + 'px'}, dataset: {kind: 'unit', code: u.code},
      onclick: (e) => {
        e.stopPropagation();
        show(!open);
      }}, mark, u.name || '（未命名）');
    if (u.code && opened.has(u.code) && depth < DEEPEST_REOPENED) show(true);
    return [row, children];
  }

  // The person's picture as the chat shows it, over the name's last two characters while there is none.
  function avatarOf(account, name) {
    return vm.showPicture(vm.el('span', {class: 'avatar'}, name.replace(/\s+/g, '').slice(-2)),
        vm.firstOf(account && account.account, ['avatar']));
  }

  function person(account, depth) {
    const name = vm.label(account);
    const job = vm.firstOf(basePropertiesOf(positionsOf(account)[0]), ['govEmpPosJob']);
    return vm.el('li', {class: 'row', style: {paddingLeft: 16 + depth * 16 + 'px'},
      dataset: {kind: 'person', id: vm.idOf(account)},
      onclick: (e) => {
        e.stopPropagation();
        showPerson(account);
      }}, avatarOf(account, name), name, vm.el('span', {class: 'muted'}, job));
  }

  // A line of the level at `depth`, indented as its units and people are.
  const note = (depth, kind, text) => vm.el('li', {class: kind, style: {paddingLeft: 16 + depth * 16 + 'px'}}, text);

  function load(into, code, depth) {
    const query = JSON.stringify(Object.assign({organizationCode: code}, PAGE));
    vm.clear(into).append(note(depth, 'muted', '加载中…'));
    Promise.allSettled([vm.call('pzContact.getDeparments', query).then(vm.gatewayData),
      vm.call('pzContact.getPersons', query).then(vm.gatewayData)])
        .then(([units, people]) => {
          vm.clear(into);
          if (units.status === 'fulfilled') {
            vm.items(units.value).forEach((o) => into.append(...unit({code: vm.firstOf(o, ['organizationCode']),
              name: vm.firstOf(o, ['organizationName'])}, depth)));
          }
          if (people.status === 'fulfilled') vm.items(people.value).forEach((p) => into.append(person(p, depth)));
          const failed = [units, people].find((r) => r.status === 'rejected');
          if (failed) into.append(note(depth, 'error', '读取通讯录失败：' + vm.errorText(failed.reason)));
          else if (!into.firstChild) into.append(note(depth, 'muted', '暂无人员'));
        });
  }

  // The account record ({employee: {employeeName}, account: {nickName}}) sits inside the reply's envelopes.
  function myName(reply) {
    const named = (v) => vm.firstOf(v.employee, ['employeeName']) || vm.firstOf(v.account, ['nickName', 'lastName']);
    return find(reply, named) || vm.label(vm.parsed(reply));
  }

  vm.call('pzContact.getMyInfo', '{}').then((reply) => {
    status.append(vm.el('div', {class: 'pad muted'}, '当前登录：' + myName(reply)));
  }).catch((error) => vm.showError(status, error, '读取本人信息失败'));
  tree.append(vm.el('li', {class: 'muted'}, '正在加载通讯录…'));
  vm.call('pzContact.getUnit', '{}').then((reply) => {
    const units = unitsOf(reply);
    vm.clear(tree);
    if (units.length === 0) return load(tree, '', 0);
    units.forEach((u) => tree.append(...unit(u, 0)));
  }).catch(() => load(tree, '', 0));
  vm.ready();
})();

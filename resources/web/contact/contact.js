// The directory: my unit's departments and people as a tree; a person opens the profile card.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const tree = vm.el('ul', {class: 'list tree'});
  root.append(vm.el('h1', {}, '通讯录'), status, vm.el('div', {class: 'scroll'}, tree));

  function showPerson(item) {
    vm.send('pzContact.showPerson', JSON.stringify({accountId: vm.idOf(item), tenantId: vm.firstOf(item, ['tenantId']),
      applyId: '', isFromNewContact: false}));
  }

  // A department opens into its departments and people.
  function department(item, depth) {
    const children = vm.el('ul', {class: 'list'});
    let open = false;
    const row = vm.el('li', {style: {paddingLeft: 16 + depth * 16 + 'px'}, dataset: {kind: 'department'},
      onclick: (e) => {
        e.stopPropagation();
        open = !open;
        if (!open) return vm.clear(children);
        load(children, {deptId: vm.idOf(item), orgId: vm.firstOf(item, ['orgId', 'unitId'])}, depth + 1);
      }}, '▸ ' + vm.label(item));
    return [row, children];
  }

  function person(item, depth) {
    return vm.el('li', {class: 'row', style: {paddingLeft: 16 + depth * 16 + 'px'}, dataset: {kind: 'person'},
      onclick: (e) => {
        e.stopPropagation();
        showPerson(item);
      }}, vm.el('span', {class: 'avatar'}, vm.label(item).slice(-2)), vm.label(item),
    vm.el('span', {class: 'muted'}, vm.firstOf(item, ['job', 'position', 'title'])));
  }

  function load(into, where, depth) {
    const query = JSON.stringify(where);
    vm.clear(into).append(vm.el('li', {class: 'muted'}, '加载中…'));
    Promise.allSettled([vm.call('pzContact.getDeparments', query), vm.call('pzContact.getPersons', query)])
        .then(([departments, people]) => {
          vm.clear(into);
          if (departments.status === 'fulfilled') vm.items(departments.value).forEach((d) => into.append(...department(d, depth)));
          if (people.status === 'fulfilled') vm.items(people.value).forEach((p) => into.append(person(p, depth)));
          const failed = [departments, people].find((r) => r.status === 'rejected');
          if (failed) into.append(vm.el('li', {class: 'error'}, '读取通讯录失败：' + vm.errorText(failed.reason)));
          else if (!into.firstChild) into.append(vm.el('li', {class: 'muted'}, '暂无人员'));
        });
  }

  // The account record ({employee: {employeeName}, account: {nickName}}) sits inside the reply's envelopes; its
  // first list is the positions, which carry no name.
  function myName(reply) {
    const queue = [vm.parsed(reply)];
    while (queue.length) {
      const value = queue.shift();
      if (!value || typeof value !== 'object') continue;
      const name = vm.firstOf(value.employee, ['employeeName']) || vm.firstOf(value.account, ['nickName', 'lastName']);
      if (name) return name;
      queue.push(...Object.values(value).map(vm.parsed));
    }
    return vm.label(vm.parsed(reply));
  }

  vm.call('pzContact.getMyInfo', '{}').then((reply) => {
    status.append(vm.el('div', {class: 'pad muted'}, '当前登录：' + myName(reply)));
  }).catch((error) => vm.showError(status, error, '读取本人信息失败'));
  tree.append(vm.el('li', {class: 'muted'}, '正在加载通讯录…'));
  vm.call('pzContact.getUnit', '{}').then((reply) => {
    const units = vm.items(reply);
    vm.clear(tree);
    if (units.length === 0) return load(tree, {}, 0);
    units.forEach((u) => tree.append(...department(u, 0)));
  }).catch(() => load(tree, {}, 0));
  vm.ready();
})();

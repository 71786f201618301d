// The workbench: the applications the client's configuration lists; one opens through the client's link handling.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const grid = vm.el('ul', {class: 'list', id: 'apps'});
  root.append(vm.el('h1', {}, '工作台'), status, vm.el('div', {class: 'scroll'}, grid));
  vm.call('pzinfo.getConfig').then((reply) => {
    const apps = vm.items(reply);
    apps.forEach((a) => grid.append(vm.el('li', {onclick: () => vm.openLink(vm.firstOf(a, ['url', 'homeUrl', 'link']))},
        vm.label(a))));
    if (apps.length === 0) grid.append(vm.el('li', {class: 'muted'}, '暂无应用'));
  }).catch((error) => vm.showError(status, error, '读取应用失败'));
  vm.ready();
})();

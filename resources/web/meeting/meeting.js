// Online meetings: start one now or join one by its number.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const number = vm.el('input', {type: 'text', placeholder: '会议号', 'aria-label': '会议号'});
  const failed = (what) => (error) => vm.showError(status, error, what);
  root.append(vm.el('h1', {}, '视频会议'), status, vm.el('div', {class: 'pad'},
      vm.el('button', {class: 'primary', onclick: () => vm.call('pzConference.createConference', '{}')
          .catch(failed('发起会议失败'))}, '立即开会'),
      vm.el('label', {}, '加入会议'), vm.el('div', {class: 'row'}, number,
          vm.el('button', {onclick: () => vm.call('pzConference.joinConference', JSON.stringify({meetingNo: number.value.trim()}))
              .catch(failed('加入会议失败'))}, '加入'))));
  vm.ready();
})();

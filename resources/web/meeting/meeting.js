// Online meetings: start one now, with or without the camera, or join one by its number. The client's meeting
// preparation dialog takes over from here.
'use strict';

(() => {
  const root = document.getElementById('root');
  const status = vm.el('div');
  const number = vm.el('input', {type: 'text', placeholder: '会议号', 'aria-label': '会议号', id: 'number'});
  const camera = vm.el('input', {type: 'checkbox', id: 'camera', checked: true});
  const failed = (what) => (error) => vm.showError(status, error, what);
  // The family names the one who invites to a meeting joined by number: here the user.
  let me = 0;
  vm.call('my.getMyOpenId').then((id) => { me = Number(vm.parsed(id)) || 0; }).catch(() => {});

  function start() {
    vm.clear(status);
    vm.call('pzConference.createConference', {isVideoConference: camera.checked}).catch(failed('发起会议失败'));
  }
  function join() {
    vm.clear(status);
    const code = number.value.trim();
    if (!code) {
      status.append(vm.el('div', {class: 'error', role: 'alert'}, '请输入会议号'));
      return;
    }
    vm.call('pzConference.joinConference', {meetingCode: code, inviterId: me}).catch(failed('加入会议失败'));
  }
  number.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') join();
  });
  root.append(vm.el('h1', {}, '视频会议'), status, vm.el('div', {class: 'pad'},
      vm.el('div', {class: 'row'}, vm.el('button', {class: 'primary', id: 'start', onclick: start}, '立即开会'),
          vm.el('label', {class: 'row', for: 'camera'}, camera, '开启摄像头')),
      vm.el('label', {}, '加入会议'),
      vm.el('div', {class: 'row'}, number, vm.el('button', {id: 'join', onclick: join}, '加入'))));
  vm.ready();
})();

// Plays the video the viewer names in "params", the JSON the chat page gave with the video ("src", the local
// address; "url" or "path" also read); nothing from outside.
'use strict';

(() => {
  const root = document.getElementById('root');
  const given = vm.params();
  const source = String(vm.firstOf(given, ['src', 'url', 'path']) || vm.query('url') || vm.query('path') || '');
  const video = vm.el('video', {controls: true, id: 'video', style: {width: '100%', height: '100%', background: '#000'}});
  root.append(video);
  if (/^(http:\/\/[a-z.]*vonmirgov\.example\/|vonmir-local:)/.test(source)) video.src = source;
  else root.prepend(vm.el('div', {class: 'error'}, source ? '不支持播放该地址的视频' : '未指定视频'));
  video.addEventListener('error', () => root.prepend(vm.el('div', {class: 'error'}, '视频播放失败')));
  // The viewer turns the video when its rotate button is pressed.
  let turned = 0;
  vm.on('videoViewer.clockwiseRotation', () => {
    turned = (turned + 90) % 360;
    video.style.transform = turned ? 'rotate(' + turned + 'deg)' : '';
  });
  vm.ready();
})();

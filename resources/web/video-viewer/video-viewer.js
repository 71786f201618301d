// Plays the video whose local address the viewer passes as "url" (or "path"); nothing from outside.
'use strict';

(() => {
  const root = document.getElementById('root');
  const source = vm.query('url') || vm.query('path') || '';
  const video = vm.el('video', {controls: true, style: {width: '100%', height: '100%', background: '#000'}});
  root.append(video);
  if (/^(http:\/\/[a-z.]*vonmirgov\.example\/|vonmir-local:)/.test(source)) video.src = source;
  else root.prepend(vm.el('div', {class: 'error'}, source ? '不支持播放该地址的视频' : '未指定视频'));
  video.addEventListener('error', () => root.prepend(vm.el('div', {class: 'error'}, '视频播放失败')));
  vm.ready();
})();

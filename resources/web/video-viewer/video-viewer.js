// Plays the video whose local address the viewer passes as "url" (or "path"); nothing from outside.
'use strict';

(() => {
  const root = document.getElementById('root');
  const source = vm.query('url') || vm.query('path') || '';
  const video = vm.el('video', {controls: true, style: {width: '100%', height: '100%', background: '#000'}});
  root.append(video);
  if (/^(http:\/\/[a-z.]*vonmirgov\.example\/|vonmir-local:)/.test(source)) video.src = source;
  else root.prepend(vm.el('div', {class: 'error'}, source ? 'This video address is not the client\'s own' : 'No video given'));
  video.addEventListener('error', () => root.prepend(vm.el('div', {class: 'error'}, 'The video could not be played')));
  vm.ready();
})();

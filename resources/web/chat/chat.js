// The open conversation's messages, newest at the bottom; earlier pages load on scrolling to the top. A chat opens
// at its first unread message when the unread ones do not fit below it, and at a message found elsewhere (a
// search, the history) with later pages loading on scrolling to the bottom.
'use strict';

(() => {
  const PAGE = 20;
  // How many pages back a chat opening looks for its first unread message.
  const UNREAD_PAGES = 5;
  // Page content types, and the item types of attachments that decide a kind of their own.
  const TEXT = 1, IMAGE = 2, VOICE = 3, FILE = 4, LINK = 102, LOCATION = 104, VIDEO = 202, NOTICE_CARD = 1700;
  const FILE_CUSTOM = 6000, REPLY = 1205;
  // A thumbnail, a video's cover and a map fit a square of this side.
  const THUMB_SIDE = 240;
  // Neither side of a picture's box is drawn thinner than this, whatever its proportions.
  const THINNEST = 24;
  // Until a video says its sides: 16:9.
  const VIDEO_BOX = {width: THUMB_SIDE, height: 135};
  const MAP_BOX = {width: THUMB_SIDE, height: 120};
  // A voice message's bubble grows with its length up to this many seconds.
  const VOICE_LONGEST = 60;
  const READ = {ALL_READ: -2, SOME_UNREAD: -1, UNREAD: 1};
  // The message's "creatorType" of the server's own lines.
  const SYSTEM = 2;
  const SENDING = 0, SEND_FAILED = -1;
  const DOWNLOADING = 0, DOWNLOADED = 1, DOWNLOAD_FAILED = 2, DOWNLOAD_CANCELLED = 3;
  const OPEN_FILE = 1, OPEN_FOLDER = 2;
  const VISIBLE = 1;
  // Within this many pixels of the end the reader counts as at the newest message.
  const NEAR_END = 40;

  const state = {
    cid: '',
    me: '',
    messages: new Map(),  // messageId or uuid -> message dictionary
    order: [],            // keys, oldest first
    oldest: null,         // createdAt of the oldest shown message: the cursor for earlier ones
    loadingOlder: false,
    exhausted: false,
    // The list reaches the conversation's newest message; when it does not (opened at a found message), later
    // pages load on scrolling to the bottom, and the messages that come meanwhile are only counted.
    complete: true,
    loadingNewer: false,
    found: '',            // the message opened at, marked until another chat or place is opened
    opening: 0,           // the latest opening: an answer for an earlier one is dropped
    names: new Map(),     // uid -> {nick, avatarUrl}
    asked: new Set(),
    toRead: new Set(),
    // messageId -> {status, text, path, taskId}: the page's record of "im.download.statusChange"
    downloads: new Map(),
    // Keys of the files whose upload or download the user cancelled and that have not ended yet.
    cancelling: new Set(),
    // A file's placeholder key -> the share of it that has gone up: kept apart, as a list loaded again brings the
    // placeholder afresh.
    uploads: new Map(),
    // messageId -> the address of its picture: a list drawn again shows it at once, at its size, so that the
    // list does not grow under the reader.
    thumbs: new Map(),
    replies: new Map(),   // cid -> the quotation the next text of that conversation answers
    early: new Map(),     // uuid -> a send status that came before its message
    // The host says whether the chat is on the user's screen (another tab, a minimised window: not).
    shown: true,
    follow: true,         // the reader is at the newest message: new ones scroll into view
    unseen: 0,            // messages that came while the reader was reading further up
    // The first of others' messages that came while the list followed the newest off the user's screen: back on
    // the screen, the reader goes on from there rather than past them.
    away: '',
  };
  const listEl = document.getElementById('list');
  const scroller = document.getElementById('messages');
  const olderEl = document.getElementById('older');
  const statusEl = document.getElementById('status');
  const replyEl = document.getElementById('reply');
  const newerEl = document.getElementById('newer');
  let menu = null;
  // The row on show of each message key, and the day line before a row that starts a day: a change draws the rows
  // it touches again, never the whole list, so that a message costs the same whatever the history.
  const rows = new Map();
  const dayLines = new Map();
  let emptyNote = null;
  // Keys whose rows the next `refresh` draws (again).
  const stale = new Set();

  const base = (m) => (m && m.baseMessage) || {};
  const keyOf = (m) => base(m).messageId || base(m).uuid || '';
  const isMine = (m) => state.me !== '' && String(base(m).senderOpenId) === state.me;
  // Only what the client serves itself: its own hosts, never an outside address.
  const clientServed = (url) =>
    (typeof url === 'string' && /^(http:\/\/[a-z.]*vonmirgov\.example\/|vonmir-local:)/.test(url) ? url : '');
  const isUnread = (m) => !isMine(m) && Number(base(m).recallStatus) !== 1 && m.receiverMessageStatus &&
      m.receiverMessageStatus.readStatus === READ.UNREAD;

  function contentType(m) {
    const c = base(m).content || {};
    const attachment = (c.attachments || [])[0];
    if (attachment && (attachment.type === FILE_CUSTOM || attachment.type === REPLY)) return attachment.type;
    return Number(c.contentType);
  }
  const firstItem = (m) => ((base(m).content || {}).attachments || [])[0] || {};

  // Text with @mentions, links and default emoticons, every other piece a text node. A mention is written by the
  // name it shows, or by the id it names (structured texts): either shows as the name.
  function richText(text, atOpenIds) {
    const mentions = new Map();
    for (const [id, name] of Object.entries(atOpenIds || {})) {
      if (typeof name !== 'string' || name === '') continue;
      mentions.set(name, name);
      mentions.set(id, name);
    }
    const escaped = [...mentions.keys()].sort((a, b) => b.length - a.length)
        .map((key) => key.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
    const named = escaped.length ? '@(' + escaped.join('|') + ')|' : '';
    const pieces = [];
    const pattern = new RegExp('(https?:\\/\\/[^\\s<>"\']+)|' + named + '\\[([^\\[\\]\\s]{1,16})\\]', 'g');
    let last = 0;
    let match;
    while ((match = pattern.exec(text)) !== null) {
      if (match.index > last) pieces.push(text.slice(last, match.index));
      const face = match[match.length - 1];
      if (match[1]) {
        const url = match[1];
        pieces.push(vm.el('a', {href: '#', title: url, onclick: (e) => {
          e.preventDefault();
          vm.openLink(url);
        }}, url));
      } else if (named && match[2] !== undefined) {
        pieces.push(vm.el('span', {class: 'at'}, '@' + mentions.get(match[2])));
      } else if (face !== undefined && vm.face(face)) {
        pieces.push(vm.face(face));
      } else {
        pieces.push(match[0]);
      }
      last = pattern.lastIndex;
    }
    if (last < text.length) pieces.push(text.slice(last));
    return pieces;
  }

  // The box of a picture of `width` x `height` fitted into a square of `side`, never grown; null for sides that
  // are not positive numbers. The sides come from the sender: they are bounded before they size anything.
  function fitted(width, height, side) {
    const w = Number(width), h = Number(height);
    if (!(w > 0 && h > 0 && Number.isFinite(w) && Number.isFinite(h))) return null;
    const scale = Math.min(1, side / w, side / h);
    const bound = (n) => Math.max(THINNEST, Math.min(side, Math.round(n * scale)));
    return {width: bound(w), height: bound(h)};
  }
  const sized = (box) => ({width: box.width + 'px', height: box.height + 'px'});

  // A picture keeps the box its message declares from the start (the message's 320 pixels wide and the height in
  // proportion), so that the list does not grow under the reader once it loads; loaded, it takes its own
  // proportions, never larger than the thumbnail's square.
  function imageBody(m) {
    const b = base(m);
    const photo = (b.content && b.content.photoContent) || {};
    const img = vm.el('img', {class: 'thumb', alt: photo.filename || '图片',
      style: sized(fitted(photo.width, photo.height, THUMB_SIDE) || {width: THUMB_SIDE, height: THUMB_SIDE * 3 / 4}),
      onclick: () => vm.send('message.openImageViewerEx', b.conversationId, b.messageId),
      onload: () => {
        const own = fitted(img.naturalWidth, img.naturalHeight, THUMB_SIDE);
        if (own) Object.assign(img.style, sized(own));
        if (following()) pin();
      }});
    if (state.thumbs.has(b.messageId)) {
      img.src = state.thumbs.get(b.messageId);
    } else if (!b.messageId && isMine(m) && clientServed(photo.filePath)) {
      // Still going out: the user's own file, through the client's gate as every picture.
      img.src = photo.filePath;
    } else if (b.messageId) {
      vm.call('message.getImageMessageThumb', b.conversationId, b.messageId)
          .then((url) => {
            if (!clientServed(url)) return;
            state.thumbs.set(b.messageId, url);
            img.src = url;
          })
          .catch((error) => img.replaceWith(vm.el('span', {class: 'failed'}, '图片无法显示：' + vm.errorText(error))));
    }
    return [img];
  }

  // Seconds as the player's clock: "0:07", "12:05".
  function clock(seconds) {
    const s = Math.max(0, Math.floor(Number(seconds) || 0));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  // A video: its cover at the video's proportions with the play mark and its length; the client's video viewer
  // plays it.
  function videoBody(m) {
    const b = base(m);
    const item = firstItem(m);
    const ext = item.extension || {};
    const name = String(ext.fileName || '视频');
    const box = fitted(ext.width, ext.height, THUMB_SIDE) || VIDEO_BOX;
    const cover = clientServed(ext.picUrl);
    const open = () => vm.call('message.openVideoViewer', b.conversationId, b.messageId, name,
        vm.formatSize(item.size), {src: String(item.filePath || ''), width: Number(ext.width) || 0,
          height: Number(ext.height) || 0, duration: Number(ext.duration) || 0})
        .catch((error) => showStatus(error, '打开视频失败'));
    return [vm.el('div', {class: 'video', role: 'button', tabindex: '0', title: '播放视频：' + name,
      'aria-label': '播放视频：' + name, style: sized(box), onclick: open},
    cover ? vm.el('img', {src: cover, alt: '', onerror: (e) => e.target.remove()}) : null,
    vm.el('span', {class: 'play', 'aria-hidden': 'true'}),
    vm.el('span', {class: 'length'}, clock(ext.duration)))];
  }

  // One voice message plays at a time, in the page; another one, or the same again, stops it. While it plays, its
  // bubble counts down the seconds left.
  const voice = {player: null, key: '', left: ''};
  function voiceShown() {
    const row = voice.key && rowOf(voice.key);
    const node = row && row.querySelector('.voice');
    if (!node) return;
    node.classList.toggle('playing', voice.player !== null);
    node.querySelector('.seconds').textContent = (voice.player ? voice.left : node.dataset.seconds) + '″';
  }
  function stopVoice() {
    if (voice.player) voice.player.pause();
    voice.player = null;
    voiceShown();
    voice.key = '';
  }
  function voiceBody(m) {
    const b = base(m);
    const audio = (b.content && b.content.audioContent) || {};
    const seconds = Math.max(0, Math.min(3600, Math.round(Number(audio.duration) || 0)));
    const source = clientServed(audio.filePath);
    const key = keyOf(m);
    const status = vm.el('span', {class: 'failed'});
    const play = () => {
      const again = voice.key === key;
      stopVoice();
      if (again) return;
      if (!source) {
        status.textContent = '语音尚未下载';
        return;
      }
      const player = new Audio(source);
      Object.assign(voice, {player, key, left: String(seconds)});
      player.addEventListener('timeupdate', () => {
        if (voice.player !== player) return;
        voice.left = String(Math.max(0, Math.ceil(seconds - player.currentTime)));
        voiceShown();
      });
      player.addEventListener('ended', () => {
        if (voice.player === player) stopVoice();
      });
      player.addEventListener('error', () => {
        if (voice.player === player) stopVoice();
        status.textContent = '语音无法播放';
      });
      player.play().catch(() => {
        if (voice.player !== player) return;
        stopVoice();
        status.textContent = '语音无法播放';
      });
      voiceShown();
    };
    const playing = voice.key === key && voice.player !== null;
    const width = 72 + Math.round(Math.min(seconds, VOICE_LONGEST) * 2.4);
    const node = vm.el('div', {class: 'voice' + (playing ? ' playing' : ''), role: 'button', tabindex: '0',
      title: '播放语音', 'aria-label': '语音 ' + seconds + ' 秒', style: {width: width + 'px'},
      dataset: {seconds: String(seconds)}, onclick: play},
    vm.el('span', {class: 'wave', 'aria-hidden': 'true'}),
    vm.el('span', {class: 'seconds'}, (playing ? voice.left : seconds) + '″'));
    return [node, status];
  }

  // A place: its name and coordinates over its map picture; the map opens in the user's browser.
  function locationBody(m) {
    const geo = (base(m).content || {}).geoContent || {};
    const name = String(geo.locationName || '');
    const latitude = Number(geo.latitude), longitude = Number(geo.longitude);
    const known = Number.isFinite(latitude) && Number.isFinite(longitude);
    const picture = clientServed(geo.url);
    const open = () => vm.call('message.openGeoLocationViewer', String(geo.longitude), String(geo.latitude), name)
        .catch((error) => showStatus(error, '打开地图失败'));
    return [vm.el('div', {class: 'location', role: 'button', tabindex: '0', title: '在地图中查看',
      onclick: known ? open : undefined},
    vm.el('div', {class: 'place'}, name || '位置'),
    known ? vm.el('div', {class: 'muted coords'}, latitude.toFixed(5) + ', ' + longitude.toFixed(5)) : null,
    vm.el('div', {class: 'map', style: sized(MAP_BOX)},
        picture ? vm.el('img', {src: picture, alt: '', onerror: (e) => e.target.remove()}) : null,
        vm.el('span', {class: 'pin', 'aria-hidden': 'true'})))];
  }

  // A link card: its title, its text and where it leads; it opens as the links of texts do.
  function linkBody(m) {
    const ext = firstItem(m).extension || {};
    const url = String(ext.url || firstItem(m).url || '');
    let host = '';
    try {
      host = new URL(url).host;
    } catch (e) {}
    return [vm.el('div', {class: 'link', role: 'link', tabindex: '0', title: url,
      onclick: url ? () => vm.openLink(url) : undefined},
    vm.el('div', {class: 'title'}, String(ext.title || url || '[链接]')),
    ext.text ? vm.el('div', {class: 'text'}, String(ext.text)) : null,
    host ? vm.el('div', {class: 'muted source'}, host) : null)];
  }

  function fileBody(m) {
    const b = base(m);
    const item = firstItem(m);
    const ext = item.extension || {};
    const name = ext.f_name || ext.fileName || '文件';
    // Where the message's file is kept on the disk, as the engine recorded it: a received file downloaded before,
    // also in an earlier sign-in, or the user's own file sent from there.
    const kept = String((b.localExtension || {}).file_path || '');
    const task = state.downloads.get(b.messageId) ||
        (kept && !isMine(m) ? {status: DOWNLOADED, text: '已下载', path: kept} : {});
    const path = task.path || kept || item.filePath || '';
    // A file still on its way up shows how much of it has gone, from the moment it is on show.
    const key = keyOf(m);
    // Only the user's own files are ever on show before the server numbered them; the message that follows the
    // placeholder names the uploaded file already.
    const uploading = !b.messageId && !ext.f_mediaId && m.sendStatus !== SEND_FAILED;
    const downloading = task.status === DOWNLOADING;
    const cancelling = state.cancelling.has(key);
    const progress = uploading ? '上传中 ' + (state.uploads.get(key) || 0) + '%' : task.text || '';
    const status = vm.el('span', {class: 'muted download-status' + (task.status === DOWNLOAD_FAILED ? ' failed' : '')},
        cancelling ? '正在取消…' : progress);
    const download = uploading ? null : vm.el('button', {disabled: downloading, onclick: () => {
      vm.send('download.createTask', '', {conversationId: b.conversationId, messageId: b.messageId, fileName: name,
        encrypt: Number(ext.encrypt || 0)});
    }}, '下载');
    // A transfer under way can be stopped; nothing of it stays on either side.
    const cancel = !(uploading || (downloading && task.taskId)) ? null : vm.el('button', {disabled: cancelling,
      title: uploading ? '取消发送' : '取消下载', onclick: () => {
        state.cancelling.add(key);
        if (uploading) vm.send('fileTask.cancelTask', {uuid: String(b.uuid || key)});
        else vm.send('download.cancelTask', {taskId: task.taskId});
        redrawRows([key]);
      }}, '取消');
    // Once the file is on the disk: the file itself, or the folder holding it.
    const opener = (label, how) => vm.el('button', {disabled: path === '', onclick: () => {
      vm.call('message.openMessageFile', b.conversationId, b.messageId, path, how)
          .catch((error) => { status.textContent = vm.errorText(error); });
    }}, label);
    return [vm.el('div', {class: 'file'},
        vm.el('div', {},
            vm.el('div', {class: 'name'}, name),
            vm.el('div', {class: 'muted'}, vm.formatSize(ext.f_size || item.size)),
            vm.el('div', {class: 'actions'}, download, opener('打开', OPEN_FILE), opener('打开文件夹', OPEN_FOLDER),
                cancel, status)))];
  }

  function quoteBody(m) {
    const {quoted, answer} = vm.replyOf(m) || {quoted: '', answer: ''};
    return [vm.el('div', {class: 'quote'}, ...richText(quoted)), ...richText(answer, base(m).content.atOpenIds)];
  }

  function bodyOf(m) {
    const b = base(m);
    const c = b.content || {};
    switch (contentType(m)) {
      case TEXT:
      case NOTICE_CARD: {
        const text = String((c.textContent && c.textContent.text) || '');
        return text ? richText(text, c.atOpenIds) : [vm.el('span', {class: 'muted'}, '[无文本内容]')];
      }
      case IMAGE:
        return imageBody(m);
      case VOICE:
        return voiceBody(m);
      case VIDEO:
        return videoBody(m);
      case LOCATION:
        return locationBody(m);
      case LINK:
        return linkBody(m);
      case FILE:
      case FILE_CUSTOM:
        return fileBody(m);
      case REPLY:
        return quoteBody(m);
      default:
        return [vm.el('span', {class: 'muted'}, '[暂不支持显示此类消息]')];
    }
  }

  // An urgent notice (a card, or a message the notice was sent with) says so above what it says.
  const isNotice = (m) => String(base(m).memberTag) === '2' || contentType(m) === NOTICE_CARD;

  function readStatusOf(m) {
    const b = base(m);
    if (m.sendStatus === SENDING) return vm.el('span', {class: 'sending'}, '发送中…');
    if (m.sendStatus === SEND_FAILED) return vm.el('span', {class: 'failed'}, '发送失败');
    const s = m.senderMessageStatus || {};
    const total = Number(s.totalCount || 0);
    const unread = Number(s.unReadCount || 0);
    const readStatus = m.receiverMessageStatus && m.receiverMessageStatus.readStatus;
    if (!b.messageId || (total <= 0 && readStatus !== READ.ALL_READ && readStatus !== READ.SOME_UNREAD)) return null;
    const allRead = unread === 0 || readStatus === READ.ALL_READ;
    const text = allRead ? '已读' : total > 1 ? unread + '人未读' : '未读';
    return vm.el('span', {class: 'read' + (allRead ? ' all' : ''), dataset: {read: allRead ? 'all' : String(unread)},
      onclick: () => vm.send('message.openReadStatusViewer', {conversationId: b.conversationId, messageId: b.messageId})},
    text);
  }

  // One listener for each sender's avatar: that sender's rows again once the picture has come.
  const arrivals = new Map();
  function pictureArrived(uid) {
    if (!arrivals.has(uid)) arrivals.set(uid, () => redrawSenders(new Set([uid])));
    return arrivals.get(uid);
  }

  function avatarOf(uid) {
    const known = state.names.get(uid);
    const nick = known ? known.nick : uid;
    const initials = String(nick || '?').replace(/\s+/g, '').slice(-2);
    const node = vm.el('div', {class: 'avatar'}, initials);
    const picture = known ? vm.pictureOf(known.avatarUrl, pictureArrived(uid)) : '';
    // Over the initials, which stay while it loads or when the client has not fetched it yet.
    if (picture) node.append(vm.el('img', {src: picture, alt: '', onerror: (e) => e.target.remove()}));
    return node;
  }

  function render(m) {
    const b = base(m);
    const uid = String(b.senderOpenId || '');
    const mine = isMine(m);
    const attrs = {class: 'msg' + (mine ? ' mine' : '') + (b.messageId && b.messageId === state.found ? ' found' : ''),
      dataset: {key: keyOf(m), mid: b.messageId || ''}};
    if (Number(b.recallStatus) === 1) {
      const who = mine ? '你' : (state.names.get(uid) || {}).nick || uid;
      return vm.el('div', {class: 'mark recalled', dataset: attrs.dataset}, who + '撤回了一条消息');
    }
    // The group's own lines (who joined, left or was removed) are the server's, with the names filled in.
    if (Number(b.creatorType) === SYSTEM) {
      return vm.el('div', {class: 'mark system', dataset: attrs.dataset},
          String(((b.content || {}).textContent || {}).text || ''));
    }
    const who = vm.el('span', {class: 'who', onclick: mine ? undefined : () => vm.send('user.showProfileWithCid', uid,
      b.conversationId)}, (state.names.get(uid) || {}).nick || uid);
    const notice = isNotice(m);
    const bubble = vm.el('div', {class: 'bubble' + (notice ? ' notice' : ''), oncontextmenu: (e) => openMenu(e, m)},
        notice ? vm.el('div', {class: 'notice-head'}, '紧急通知') : null, bodyOf(m));
    const meta = vm.el('div', {class: 'row meta'}, vm.el('span', {class: 'muted'}, vm.formatTime(b.createdAt)),
        mine ? readStatusOf(m) : null);
    return vm.el('div', attrs, avatarOf(uid), vm.el('div', {class: 'body'}, who, bubble, meta));
  }

  const atEnd = () => scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight < NEAR_END;
  const atNewest = () => state.complete && atEnd();
  const rowOf = (key) => rows.get(key) || null;
  // Where a row starts in the list's scrolled content.
  const topOf = (row) => row.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;

  // Where the list was last put at its newest message: a scroll event that finds it there comes from the list
  // growing under the reader (a picture drawn again, a name), not from the reader.
  let pinnedAt = -1;
  function pin() {
    scroller.scrollTop = scroller.scrollHeight;
    pinnedAt = scroller.scrollTop;
  }
  // Whether the list still follows the newest. The reader may have moved it since it was pinned, and the page
  // hears of that only with the next frame: a redraw or a change of height meanwhile must not undo it.
  function following() {
    if (state.follow && scroller.scrollTop !== pinnedAt && !atEnd()) state.follow = false;
    return state.follow;
  }
  // The page itself takes the list to the newest: where it stands now is no move of the reader's.
  function followNow() {
    state.follow = true;
    pinnedAt = scroller.scrollTop;
  }

  function showNewer() {
    newerEl.hidden = state.unseen === 0;
    newerEl.textContent = state.unseen === 0 ? '' : '↓ ' + state.unseen + ' 条新消息';
  }
  function toNewest() {
    // Opened at a found message: the newest page replaces what is shown.
    if (!state.complete) {
      loadFirst(true);
      return;
    }
    state.follow = true;
    state.unseen = 0;
    pin();
    showNewer();
  }

  // Changes the list: a reader at the newest message stays there; one reading further up keeps the place read,
  // also when earlier messages come in above it (`olderAbove`).
  function keepingPlace(olderAbove, change) {
    following();
    const top = scroller.scrollTop;
    const gap = scroller.scrollHeight - top;
    change();
    if (olderAbove) scroller.scrollTop = scroller.scrollHeight - gap;
    else if (state.follow) toNewest();
    else scroller.scrollTop = top;
  }

  // The whole list again, for an opening or a list loaded afresh.
  function redraw(olderAbove) {
    keepingPlace(olderAbove, () => {
      vm.clear(listEl);
      rows.clear();
      dayLines.clear();
      stale.clear();
      emptyNote = null;
      if (state.order.length === 0) {
        emptyNote = vm.el('div', {class: 'empty'}, state.cid ? '暂无消息' : '请选择会话');
        listEl.append(emptyNote);
      }
      state.order.forEach((key, at) => {
        const row = render(state.messages.get(key));
        rows.set(key, row);
        listEl.append(row);
        markDay(at);
      });
    });
    observeUnread();
  }

  // The rows of the stale keys drawn (again) where they stand, from the last: each goes before the row after it.
  function refresh(olderAbove) {
    keepingPlace(olderAbove, () => {
      const places = [...stale].map(indexOfKey).filter((at) => at >= 0).sort((a, b) => b - a);
      stale.clear();
      for (const at of places) drawRow(at);
    });
  }
  function redrawRows(keys) {
    keys.forEach((key) => stale.add(key));
    refresh();
  }
  function redrawSenders(uids) {
    for (const key of state.order) {
      if (uids.has(String(base(state.messages.get(key)).senderOpenId || ''))) stale.add(key);
    }
    refresh();
  }

  function drawRow(at) {
    const key = state.order[at];
    const row = render(state.messages.get(key));
    const old = rows.get(key);
    if (old) {
      seen.unobserve(old);
      old.replaceWith(row);
    } else {
      if (emptyNote) emptyNote.remove();
      emptyNote = null;
      listEl.insertBefore(row, nodeAfter(at));
    }
    rows.set(key, row);
    markDay(at);
    markDay(at + 1);
    watchUnread(row);
  }
  // The first node on show after the message at `at`: the day line or the row of the next message drawn.
  function nodeAfter(at) {
    for (let next = at + 1; next < state.order.length; ++next) {
      const key = state.order[next];
      if (rows.has(key)) return dayLines.get(key) || rows.get(key);
    }
    return null;
  }
  // A separator before each new day: before the message at `at` when its day is not the one before it.
  function markDay(at) {
    const key = state.order[at];
    const row = key !== undefined && rows.get(key);
    if (!row) return;
    const day = vm.formatDay(base(state.messages.get(key)).createdAt);
    const before = at > 0 ? vm.formatDay(base(state.messages.get(state.order[at - 1])).createdAt) : '';
    const line = dayLines.get(key);
    if (day === before) {
      if (line) line.remove();
      dayLines.delete(key);
    } else if (line) {
      line.textContent = day;
      if (line.nextSibling !== row) row.before(line);
    } else {
      const fresh = vm.el('div', {class: 'day'}, day);
      row.before(fresh);
      dayLines.set(key, fresh);
    }
  }
  // A row taken off the list, with its day line.
  function dropRow(key) {
    const row = rows.get(key);
    if (row) seen.unobserve(row);
    for (const nodes of [rows, dayLines]) {
      if (nodes.has(key)) nodes.get(key).remove();
      nodes.delete(key);
    }
  }
  // A message that now goes by its server id keeps its row until it is drawn again.
  function rekey(from, to) {
    if (from === to) return;
    for (const nodes of [rows, dayLines]) {
      if (nodes.has(from)) nodes.set(to, nodes.get(from));
      nodes.delete(from);
    }
    if (stale.delete(from)) stale.add(to);
  }

  // Pictures and names change the list's height after it was drawn, and the reply bar, the window or the page
  // being shown again change the height it is shown in: a reader at the newest message stays there.
  if (typeof ResizeObserver === 'function') {
    const sizes = new ResizeObserver(() => {
      if (following()) pin();
    });
    sizes.observe(listEl);
    sizes.observe(scroller);
  }

  function applyStatus(m, change) {
    m.sendStatus = change.sendStatus;
    if (change.messageId) base(m).messageId = change.messageId;
    if (change.content) base(m).content = change.content;
    if (change.senderMessageStatus) m.senderMessageStatus = change.senderMessageStatus;
    if (change.receiverMessageStatus) m.receiverMessageStatus = change.receiverMessageStatus;
  }

  // The list is kept in the order of the messages' times; of those of the same time, earlier pages come first and
  // newer messages last, each batch in its own order.
  const timeOf = (key) => Number(base(state.messages.get(key)).createdAt) || 0;
  // The first place whose message is not older than `time` (`after`: nor of the same time).
  function placeOf(time, after) {
    let low = 0;
    let high = state.order.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      const t = timeOf(state.order[middle]);
      if (t < time || (after && t === time)) low = middle + 1;
      else high = middle;
    }
    return low;
  }
  function indexOfKey(key) {
    if (!state.messages.has(key)) return -1;
    const time = timeOf(key);
    for (let at = placeOf(time, false); at < state.order.length && timeOf(state.order[at]) === time; ++at) {
      if (state.order[at] === key) return at;
    }
    return state.order.indexOf(key);
  }
  const inPlace = (at) => (at === 0 || timeOf(state.order[at - 1]) <= timeOf(state.order[at])) &&
      (at === state.order.length - 1 || timeOf(state.order[at]) <= timeOf(state.order[at + 1]));

  // The keys of the messages that were not shown before; their rows, and those of the messages that came again,
  // are the next `refresh`'s to draw.
  function add(messages, atTop) {
    const keys = [];
    for (const m of messages) {
      const b = base(m);
      if (b.conversationId !== state.cid) continue;
      const early = b.uuid !== undefined && state.early.get(String(b.uuid));
      if (early) {
        state.early.delete(String(b.uuid));
        if (!b.messageId) applyStatus(m, early);
      }
      // A sent message first comes by its local id, then again with its server id.
      const existing = state.messages.has(b.messageId) ? b.messageId : state.messages.has(b.uuid) ? b.uuid : null;
      // A late copy from before the send is no news once the sent one is shown.
      if (!b.messageId && b.uuid && !existing &&
          [...state.messages.values()].some((known) => String(base(known).uuid) === String(b.uuid))) continue;
      if (existing) {
        const key = keyOf(m);
        const at = indexOfKey(existing);
        state.messages.delete(existing);
        state.messages.set(key, m);
        rekey(existing, key);
        if (at < 0) {
          // Twice in this batch: it is still to be placed.
          const pending = keys.indexOf(existing);
          if (pending >= 0) keys[pending] = key;
          else keys.push(key);
          continue;
        }
        state.order[at] = key;
        // Its time may have changed with its server copy.
        if (!inPlace(at)) {
          state.order.splice(at, 1);
          dropRow(key);
          markDay(at);
          state.order.splice(placeOf(timeOf(key), true), 0, key);
        }
        stale.add(key);
        continue;
      }
      state.messages.set(keyOf(m), m);
      keys.push(keyOf(m));
    }
    if (atTop) {
      for (let i = keys.length - 1; i >= 0; --i) state.order.splice(placeOf(timeOf(keys[i]), false), 0, keys[i]);
    } else {
      for (const key of keys) state.order.splice(placeOf(timeOf(key), true), 0, key);
    }
    keys.forEach((key) => stale.add(key));
    const first = state.messages.get(state.order[0]);
    state.oldest = first ? String(base(first).createdAt) : null;
    lookUpNames(messages);
    return keys;
  }

  function lookUpNames(messages) {
    const ids = [...new Set(messages.map((m) => String(base(m).senderOpenId || '')))]
        .filter((id) => id !== '' && !state.asked.has(id));
    if (ids.length === 0) return;
    ids.forEach((id) => state.asked.add(id));
    vm.call('user.batchGetProfile', ids, {forceLocalData: false}).then((profiles) => {
      for (const item of vm.parsed(profiles) || []) {
        const p = item.userProfile || {};
        if (p.uid !== undefined) state.names.set(String(p.uid), {nick: p.nick || p.name || String(p.uid), avatarUrl: p.avatarUrl});
      }
      redrawSenders(new Set(ids));
    }).catch(() => {});  // the ids stay as names
  }

  // Whether the user can see the chat: the host's word and the page's own.
  const onScreen = () => state.shown && document.visibilityState !== 'hidden';

  // Others' unread messages are marked read once they are on the user's screen.
  const seen = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (!entry.isIntersecting || !onScreen()) continue;
      const mid = entry.target.dataset.mid;
      seen.unobserve(entry.target);
      if (mid) state.toRead.add(mid);
    }
    flushRead();
  }, {root: scroller});

  function watchUnread(row) {
    const m = state.messages.get(row.dataset.key);
    if (row.matches('.msg:not(.mine)') && m && m.receiverMessageStatus &&
        m.receiverMessageStatus.readStatus === READ.UNREAD) {
      seen.observe(row);
    }
  }
  function observeUnread() {
    seen.disconnect();
    for (const row of rows.values()) watchUnread(row);
  }

  function flushRead() {
    if (state.toRead.size === 0 || !state.cid) return;
    const mids = [...state.toRead];
    state.toRead.clear();
    for (const mid of mids) {
      const m = state.messages.get(mid);
      if (m && m.receiverMessageStatus) m.receiverMessageStatus.readStatus = 2;
    }
    vm.call('message.updateToRead', state.cid, mids).catch((error) => showStatus(error, '标记已读失败'));
  }

  function showStatus(error, what) {
    vm.showError(statusEl, error, what);
  }

  // Empties the list for a new opening; the number it answers tells whether a later answer is still wanted.
  function reset() {
    state.messages.clear();
    state.order = [];
    state.oldest = null;
    state.exhausted = false;
    state.complete = true;
    state.found = '';
    followNow();
    state.unseen = 0;
    state.away = '';
    vm.clear(statusEl);
    redraw(false);
    return ++state.opening;
  }
  const list = (cursor, forward, options) => vm.call('message.listMessage', state.cid, String(cursor), PAGE, forward,
      options || {}).then((answer) => vm.parsed(answer) || []);

  // The newest messages; with unread ones that do not fit below the first of them, the chat opens at that one
  // and the hint counts those further down, unless the reader asked for the newest (`newest`).
  function loadFirst(newest) {
    const opening = reset();
    if (!state.cid) return Promise.resolve();
    const cid = state.cid;
    let pages = 1;
    const more = (messages) => {
      if (opening !== state.opening || cid !== state.cid) return null;
      add(messages, true);
      state.exhausted = messages.length < PAGE;
      const first = state.messages.get(state.order[0]);
      // The first unread message may lie further back.
      if (!state.exhausted && first && isUnread(first) && pages++ < UNREAD_PAGES) {
        return list(state.oldest, false).then(more);
      }
      olderEl.textContent = state.exhausted ? '' : '向上滚动查看更早的消息';
      redraw(false);
      if (!newest) atFirstUnread(state.order);
      return null;
    };
    return list(-1, false, {isFirstPull: true}).then(more).catch((error) => {
      if (opening === state.opening) showStatus(error, '加载消息失败');
    });
  }

  // The first unread one of `keys`, when the unread ones do not fit below it, is put at the top of the view.
  function atFirstUnread(keys) {
    const first = keys.find((key) => isUnread(state.messages.get(key)));
    const row = first && rowOf(first);
    if (!row || topOf(row) >= scroller.scrollHeight - scroller.clientHeight) return;
    scroller.scrollTop = topOf(row) - NEAR_END;
    state.follow = false;
    const fold = scroller.scrollTop + scroller.clientHeight;
    state.unseen = state.order.filter((key) => {
      const below = isUnread(state.messages.get(key)) && rowOf(key);
      return below && topOf(below) + below.offsetHeight > fold;
    }).length;
    showNewer();
  }

  // A message found elsewhere: the page of messages up to it and the one after it, with the message marked in
  // the middle of the list's view.
  function openAt(mid, createdAt) {
    const opening = reset();
    const cid = state.cid;
    const at = Number(createdAt);
    state.found = mid;
    // The cursors leave out the message at them.
    return Promise.all([list(at + 1, false), list(at, true)]).then(([before, after]) => {
      if (opening !== state.opening || cid !== state.cid) return;
      add(before.concat(after), false);
      state.exhausted = before.length < PAGE;
      state.complete = after.length < PAGE;
      olderEl.textContent = state.exhausted ? '没有更早的消息了' : '';
      state.follow = false;
      redraw(false);
      const row = rowOf(mid);
      if (row) scroller.scrollTop = topOf(row) - (scroller.clientHeight - row.offsetHeight) / 2;
      state.follow = atNewest();
      if (state.follow) pinnedAt = scroller.scrollTop;
    }).catch((error) => {
      if (opening === state.opening) showStatus(error, '加载消息失败');
    });
  }

  function loadNewer() {
    if (state.loadingNewer || state.complete || state.order.length === 0 || !state.cid) return;
    state.loadingNewer = true;
    const cid = state.cid;
    const opening = state.opening;
    const newest = base(state.messages.get(state.order[state.order.length - 1])).createdAt;
    list(newest, true).then((messages) => {
      if (opening !== state.opening || cid !== state.cid) return;
      add(messages, false);
      state.complete = messages.length < PAGE;
      if (state.complete) state.unseen = 0;
      refresh();
      showNewer();
    }).catch((error) => showStatus(error, '加载消息失败'))
        .finally(() => { state.loadingNewer = false; });
  }

  function loadOlder() {
    if (state.loadingOlder || state.exhausted || !state.oldest || !state.cid) return;
    state.loadingOlder = true;
    olderEl.textContent = '加载中…';
    const cid = state.cid;
    const opening = state.opening;
    list(state.oldest, false).then((messages) => {
      if (opening !== state.opening || cid !== state.cid) return;
      state.exhausted = messages.length < PAGE;
      add(messages, true);
      olderEl.textContent = state.exhausted ? '没有更早的消息了' : '';
      refresh(true);
    }).catch((error) => {
      olderEl.textContent = '';
      showStatus(error, '加载更早的消息失败');
    }).finally(() => { state.loadingOlder = false; });
  }

  scroller.addEventListener('scroll', () => {
    if (state.follow && scroller.scrollTop === pinnedAt) pin();
    else if ((state.follow = atNewest())) pinnedAt = scroller.scrollTop;
    if (state.follow && state.unseen > 0) {
      state.unseen = 0;
      showNewer();
    }
    if (scroller.scrollTop < NEAR_END) loadOlder();
    if (atEnd()) loadNewer();
    closeMenu();
  });
  newerEl.addEventListener('click', () => toNewest());

  // The context menu: what the message family offers for one message.
  function openMenu(event, m) {
    event.preventDefault();
    closeMenu();
    const b = base(m);
    if (!b.messageId) return;
    // The client quotes texts (and replies) only.
    const quotable = [TEXT, NOTICE_CARD, REPLY].includes(contentType(m));
    const items = [
      ['复制', () => vm.send('message.copyMessage', b.conversationId, b.messageId)],
      quotable ? ['引用', () => vm.send('message.quoteMessage', m)] : null,
      ['转发', () => vm.call('message.forwardMessage', b.conversationId, b.messageId)
          .catch((error) => showStatus(error, '转发失败'))],
    ].filter(Boolean);
    if (isMine(m)) {
      items.push(['撤回', () => vm.call('message.recallMessage', b.conversationId, b.messageId)
          .catch((error) => showStatus(error, '撤回失败'))]);
    }
    // A deletion is asked first: it cannot be undone. The chat pane serves no message box: the page asks itself.
    items.push(['删除', () => vm.confirmInPage('删除消息', '删除后将不再显示这条消息，确定删除吗？')
        .then((sure) => sure && vm.call('message.deleteMessage', b.conversationId, b.messageId)
            .then(() => remove(b.messageId)))
        .catch((error) => showStatus(error, '删除失败'))]);
    menu = vm.el('div', {class: 'menu', role: 'menu'},
        items.map(([label, act]) => vm.el('div', {role: 'menuitem', onclick: () => {
          closeMenu();
          act();
        }}, label)));
    menu.style.left = Math.min(event.clientX, window.innerWidth - 140) + 'px';
    menu.style.top = Math.min(event.clientY, window.innerHeight - 36 * items.length) + 'px';
    document.body.append(menu);
  }
  function closeMenu() {
    if (menu) menu.remove();
    menu = null;
  }
  document.addEventListener('click', (e) => {
    if (menu && !menu.contains(e.target)) closeMenu();
  });

  function update(mid, change) {
    const m = state.messages.get(mid);
    if (!m) return false;
    change(m);
    redrawRows([mid]);
    return true;
  }
  // A deleted message leaves the list, as it does when the chat is opened again.
  function remove(key) {
    if (!state.messages.has(key)) return;
    state.messages.delete(key);
    state.order = state.order.filter((k) => k !== key);
    state.uploads.delete(key);
    state.cancelling.delete(key);
    redraw();
  }

  // A conversation chosen again keeps its place, unless it is opened at a message.
  vm.on('im.conversation.activeChange', (active) => {
    if (!active || typeof active.cid !== 'string') return;
    const found = active.messageId && Number(active.createdAt) > 0;
    if (active.cid === state.cid && !found) return;
    if (active.cid !== state.cid) {
      stopVoice();
      state.cid = active.cid;
      state.early.clear();
      state.downloads.clear();
      state.thumbs.clear();
      showReply();
    }
    if (found) openAt(String(active.messageId), active.createdAt);
    else loadFirst();
  });
  vm.on('im.conversation.reInit', () => loadFirst());
  vm.on('im.conversation.clearMsg', (cid) => {
    if (cid === state.cid) loadFirst();
  });
  // What the user sends scrolls into view; others' messages only while the reader is at the newest, and
  // otherwise the reader is told how many came.
  vm.on('im.message.receiveMsgs', (messages) => {
    const fresh = (vm.parsed(messages) || []).filter((m) => base(m).conversationId === state.cid);
    // The list does not reach the newest: they are counted, and shown from the newest page.
    if (!state.complete) {
      if (fresh.some(isMine)) {
        loadFirst(true);
        return;
      }
      state.unseen += fresh.filter((m) => !state.messages.has(keyOf(m))).length;
      showNewer();
      return;
    }
    const keys = add(fresh, false);
    const shown = keys.map((key) => state.messages.get(key));
    if (shown.some(isMine)) followNow();
    else if (!following()) state.unseen += shown.length;
    refresh();
    const theirs = keys.filter((key) => !isMine(state.messages.get(key)));
    if (state.follow && !onScreen() && !state.away) state.away = theirs[0] || '';
    else if (state.follow && onScreen()) atFirstUnread(theirs);
    showNewer();
  });
  vm.on('im.message.sendStatusChange', (change) => {
    if (!change || change.cId !== state.cid) return;
    const key = state.messages.has(change.uuid) ? change.uuid : change.messageId;
    let m = state.messages.get(key);
    if (!m) {
      // The status of a message may come before the message itself (its text is opened first): it waits for it.
      if (change.uuid) state.early.set(String(change.uuid), change);
      return;
    }
    let now = key;
    if (change.messageId && change.messageId !== key) {
      now = change.messageId;
      const at = indexOfKey(key);
      if (state.messages.has(now) || at < 0) {
        // Its server copy is on show already: the copy being sent goes, rather than show the message twice.
        if (at >= 0) state.order.splice(at, 1);
        state.messages.delete(key);
        dropRow(key);
        if (at >= 0) markDay(at);
        m = state.messages.get(now);
        if (!m) return;
      } else {
        base(m).messageId = now;
        state.messages.delete(key);
        state.messages.set(now, m);
        state.order[at] = now;
        rekey(key, now);
      }
    }
    applyStatus(m, change);
    redrawRows([now]);
  });
  vm.on('im.message.recall', (change) => {
    if (change && change.cId === state.cid) update(change.messageId, (m) => { base(m).recallStatus = 1; });
  });
  vm.on('im.message.delete', (change) => {
    if (!change || change.cId !== state.cid) return;
    // A file's placeholder goes once its message is sent, or when the user cancelled it: its row goes with it.
    const placeholder = !change.messageId && state.messages.get(String(change.uuid || ''));
    remove(placeholder && !base(placeholder).messageId ? String(change.uuid) : change.messageId);
  });
  vm.on('im.message.readStatusChange', (change) => {
    if (change && change.cId === state.cid) {
      update(change.messageId, (m) => { m.senderMessageStatus = change.senderMessageStatus; });
    }
  });
  vm.on('im.message.localFilePathChange', (change) => {
    if (change && change.cId === state.cid) update(change.messageId, (m) => { base(m).content = change.content; });
  });
  // The download of a file message: its progress, then where it landed or why it failed.
  vm.on('im.download.statusChange', (change) => {
    const option = (change && change.option) || {};
    if (option.conversationId !== state.cid || !state.messages.has(option.messageId)) return;
    const status = Number(change.status);
    const task = {status, taskId: String(change.taskId || '')};
    // A later save that goes or ends otherwise leaves the file an earlier one saved to be opened.
    const earlier = state.downloads.get(option.messageId);
    if (earlier && earlier.path) task.path = earlier.path;
    if (status !== DOWNLOADING) state.cancelling.delete(option.messageId);
    if (status === DOWNLOADING) {
      const total = Number(change.totalSize);
      const part = total > 0 ? Math.min(100, Math.floor(Number(change.downloadSize) * 100 / total)) : 0;
      task.text = '下载中 ' + part + '%';
    } else if (status === DOWNLOADED) {
      task.text = '已下载';
      task.path = String(change.targetPath || '');
    } else if (status === DOWNLOAD_FAILED) {
      task.text = '下载失败' + (change.errorMsg ? '：' + change.errorMsg : '');
    } else if (status === DOWNLOAD_CANCELLED) {
      task.text = '已取消下载';
    } else {
      return;
    }
    state.downloads.set(option.messageId, task);
    update(option.messageId, () => {});
  });

  // The upload of a file the user sends, on its placeholder: the share of it that has gone (0 to 1).
  vm.on('im.message.uploadProgress', (change) => {
    const part = Math.floor(Number(change && change.uploadProgress) * 100);
    if (!change || change.cId !== state.cid || !Number.isFinite(part)) return;
    state.uploads.set(String(change.uuid), Math.max(0, Math.min(100, part)));
    if (state.messages.has(change.uuid)) redrawRows([change.uuid]);
  });

  // The reply bar: the quotation the next text answers, until it is sent or cancelled; it stays with its
  // conversation while the user looks at another.
  function showReply() {
    const quoted = state.replies.get(state.cid);
    vm.clear(replyEl).hidden = quoted === undefined;
    if (quoted === undefined) return;
    const cid = state.cid;
    replyEl.append(vm.el('div', {class: 'quote'}, ...richText(quoted)),
        vm.el('button', {class: 'cancel', title: '取消引用', 'aria-label': '取消引用',
          onclick: () => vm.send('conversation.closeFooterbar', cid)}, '×'));
  }
  vm.on('im.conversation.footerBarVisibilityChange', (bar) => {
    if (!bar || bar.type !== 'replyMsg' || typeof bar.cid !== 'string') return;
    if (bar.isShow) state.replies.set(bar.cid, vm.quotation((bar.extension || {}).mdStr));
    else state.replies.delete(bar.cid);
    if (bar.cid === state.cid) showReply();
  });

  vm.on('app.webApp.visibilityChange', (change) => {
    if (!change || change.appName !== 'chatbox') return;
    state.shown = Number(change.visibilityState) === VISIBLE;
    backOnScreen();
  });
  document.addEventListener('visibilitychange', () => backOnScreen());
  function backOnScreen() {
    if (onScreen() && state.away) {
      const from = state.order.indexOf(state.away);
      state.away = '';
      if (from >= 0 && following()) atFirstUnread(state.order.slice(from));
    }
    observeUnread();
  }

  Promise.all([
    vm.call('my.getMyOpenId').then((id) => { state.me = String(vm.parsed(id)); }).catch(() => {}),
    vm.call('conversation.getActiveCid').then((cid) => {
      if (!state.cid && typeof cid === 'string') state.cid = cid;
    }).catch(() => {}),
  ]).then(() => loadFirst());
  vm.ready();
})();

// What every page shares: promise wrappers over the client's callback convention, the event listener, the
// page's parameters and small DOM builders that only ever set text. Outside text never becomes markup here.
'use strict';

const vm = (() => {
  // A call answers callback(error, result): a null error on success; an object with a code otherwise
  // ("message" from the family, "msg" from the bridge).
  function errorOf(first) {
    if (first === null || first === undefined || typeof first !== 'object' || Array.isArray(first)) return null;
    if (!('code' in first) || first.code === 0 || first.code === '0') return null;
    const text = first.message !== undefined ? first.message : first.msg;
    return {code: first.code, message: text === undefined || text === null ? '' : String(text)};
  }

  function api(path) {
    let target = window.vonmir;
    for (const part of path.split('.')) target = target === undefined || target === null ? undefined : target[part];
    return typeof target === 'function' ? target : null;
  }

  // Resolves with the result, rejects with {code, message}. A missing bridge is an error in words too.
  function call(path, ...args) {
    return new Promise((resolve, reject) => {
      const fn = api(path);
      if (!fn) {
        reject({code: -1, message: '客户端不支持此功能：' + path});
        return;
      }
      try {
        fn(...args, (...answer) => {
          const error = errorOf(answer[0]);
          if (error) reject(error);
          else resolve(answer.length > 1 ? answer[1] : answer[0]);
        });
      } catch (e) {
        reject({code: -1, message: String(e && e.message ? e.message : e)});
      }
    });
  }

  // Calls whose answer is a host event or nothing at all.
  function send(path, ...args) {
    const fn = api(path);
    if (fn) fn(...args);
  }

  // Results often come as JSON texts.
  function parsed(value) {
    if (typeof value !== 'string') return value;
    try {
      return JSON.parse(value);
    } catch (e) {
      return value;
    }
  }

  const listeners = new Map();
  let registered = false;
  // The host fires events by name with their arguments.
  function on(name, handler) {
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(handler);
    if (registered) return;
    registered = true;
    send('event.register', (eventName, ...args) => {
      for (const h of listeners.get(eventName) || []) {
        try {
          h(...args);
        } catch (e) {
          fault(eventName, e);
        }
      }
    });
  }

  // A page that failed on an event says so in words at its foot, and in the console for its log.
  function fault(what, e) {
    let bar = document.getElementById('page-fault');
    if (!bar) {
      bar = el('div', {id: 'page-fault', class: 'error', role: 'alert'});
      document.body.append(bar);
    }
    bar.textContent = '页面处理出错（' + what + '）：' + String(e && e.message ? e.message : e);
    console.error(what, e);
  }

  function query(name) {
    return new URLSearchParams(window.location.search).get(name);
  }

  // The "params" query member, a JSON object, or {}.
  function params() {
    const value = parsed(query('params') || '{}');
    return value && typeof value === 'object' ? value : {};
  }

  // el('div', {class: 'x', onclick: f}, 'text', child): strings become text nodes, never markup.
  function el(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attrs || {})) {
      if (value === undefined || value === null || value === false) continue;
      if (key.startsWith('on') && typeof value === 'function') node.addEventListener(key.slice(2), value);
      else if (key === 'class') node.className = value;
      else if (key === 'dataset') Object.assign(node.dataset, value);
      // Through the style object: the pages' policy refuses style attributes.
      else if (key === 'style') Object.assign(node.style, value);
      else node.setAttribute(key, value === true ? '' : String(value));
    }
    for (const child of children.flat()) {
      if (child === undefined || child === null || child === false) continue;
      node.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
    return node;
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
    return node;
  }

  function errorText(error) {
    if (!error) return '未知错误';
    const code = error.code !== undefined ? '（错误码 ' + error.code + '）' : '';
    return (error.message ? error.message : '请求被拒绝') + code;
  }

  // Shows a failed call in words inside `container`.
  function showError(container, error, what) {
    clear(container).append(el('div', {class: 'error', role: 'alert'}, (what ? what + '：' : '') + errorText(error)));
  }

  // A step the user takes: what `container` said of an earlier one goes first, as it may no longer hold; a failure
  // of this one shows there.
  function attempt(container, call, what) {
    clear(container);
    return call().catch((error) => showError(container, error, what));
  }

  function formatSize(bytes) {
    const n = Number(bytes);
    if (!Number.isFinite(n) || n < 0) return '';
    if (n < 1024) return n + ' B';
    if (n < 1024 * 1024) return (n / 1024).toFixed(1) + ' KB';
    if (n < 1024 * 1024 * 1024) return (n / 1024 / 1024).toFixed(1) + ' MB';
    return (n / 1024 / 1024 / 1024).toFixed(1) + ' GB';
  }

  function pad(n) {
    return String(n).padStart(2, '0');
  }
  // Milliseconds since the epoch, as a number or decimal text; nothing for an empty value.
  function dateOf(ms) {
    return ms === '' || ms === null || ms === undefined ? new Date(NaN) : new Date(Number(ms));
  }
  function formatTime(ms) {
    const d = dateOf(ms);
    return Number.isNaN(d.getTime()) ? '' : pad(d.getHours()) + ':' + pad(d.getMinutes());
  }
  function formatDay(ms) {
    const d = dateOf(ms);
    return Number.isNaN(d.getTime()) ? '' : d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
  }

  // Links open through the client (its popup handling applies the deep-link and unsafe-address rules), never
  // by navigating this page; only web and client addresses are offered.
  function openLink(url) {
    if (/^(https?|vonmir):/i.test(url)) window.open(url, '_blank');
  }

  // The first list of records in a reply (a parsed text, an object or a list), breadth first: replies wrap
  // their lists in envelopes of their own.
  function items(reply) {
    const queue = [parsed(reply)];
    while (queue.length) {
      const value = queue.shift();
      if (Array.isArray(value)) {
        if (value.some((v) => v && typeof v === 'object')) return value.filter((v) => v && typeof v === 'object');
        continue;
      }
      if (value && typeof value === 'object') queue.push(...Object.values(value).map(parsed));
    }
    return [];
  }
  const LABEL_KEYS = ['name', 'nick', 'title', 'realName', 'orgName', 'groupName', 'organizationName', 'userName', 'subject', 'text'];
  const ID_KEYS = ['accountId', 'uid', 'openId', 'id', 'cid', 'conversationId', 'orgId'];
  function firstOf(item, keys) {
    for (const key of keys) {
      const value = item && item[key];
      if (value !== undefined && value !== null && value !== '' && typeof value !== 'object') return String(value);
    }
    return '';
  }
  // The directory's account records carry their name and id one level down.
  const label = (item) => firstOf(item, LABEL_KEYS) || firstOf(item && item.employee, ['employeeName']) ||
      firstOf(item && item.account, ['nickName', 'lastName']) || firstOf(item, ID_KEYS) || '（未命名）';
  const idOf = (item) => firstOf(item, ID_KEYS) || firstOf(item && item.account, ['id']);

  // A markdown quotation as lines of plain text: the quoted person's name, then what they wrote.
  const quotation = (markdown) => String(markdown || '').replace(/^>\s?/gm, '').replace(/^#+\s?/gm, '').trim();
  // A reply's quotation as plain lines (the quoted person's name, then what they wrote) and its answer, from the
  // markdown of its first attachment; null for other messages. The title, when given, is the answer with the
  // people mentioned named.
  function replyOf(m) {
    const b = (m && m.baseMessage) || m || {};
    const item = ((b.content && b.content.attachments) || [])[0];
    const ext = (item && item.extension) || {};
    if (typeof ext.markdown !== 'string' && typeof ext.title !== 'string') return null;
    // The markdown holds the quotation above a rule and the reply below it.
    const parts = String(ext.markdown || '').split(/\n-{3,}\n/);
    const quoted = quotation(parts[0]);
    const answer = typeof ext.title === 'string' ? ext.title.trim() :
        (parts.length > 1 ? parts.slice(1).join('\n') : '').replace(/^#+\s?/gm, '').trim();
    return {quoted, answer};
  }
  // The kinds a list names by a word, by the page's content type.
  const KIND_WORDS = {2: '[图片]', 3: '[语音]', 102: '[链接]', 104: '[位置]', 202: '[视频]'};
  const FILE_TYPES = [4, 6000];
  // A message's text as the lists show it: a text's text, a reply's answer, a file's name, other kinds by their
  // word or their label.
  // A structured text writes its mentions by id: they read as the names the message carries.
  function namedMentions(text, atOpenIds) {
    const named = Object.entries(atOpenIds || {}).filter(([id, name]) => id && typeof name === 'string' && name)
        .sort((a, b) => b[0].length - a[0].length);
    if (named.length === 0) return text;
    const escaped = named.map(([id]) => id.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
    const names = new Map(named);
    return text.replace(new RegExp('@(' + escaped.join('|') + ')(?![0-9])', 'g'), (all, id) => '@' + names.get(id));
  }

  function messageText(m) {
    const b = (m && m.baseMessage) || m || {};
    const c = b.content || {};
    const text = c.textContent && c.textContent.text;
    if (text) return namedMentions(String(text), c.atOpenIds);
    const reply = replyOf(m);
    if (reply && (reply.answer || reply.quoted)) return reply.answer || reply.quoted;
    const item = (c.attachments || [])[0] || {};
    if (FILE_TYPES.includes(Number(c.contentType)) || FILE_TYPES.includes(Number(item.type))) {
      const ext = item.extension || {};
      return ('[文件] ' + (firstOf(ext, ['f_name', 'fileName']) || '')).trim();
    }
    return KIND_WORDS[Number(c.contentType)] || label(m);
  }

  // A default emoticon's picture by its name, as the picker writes it in a text ("[name]"); null for any other
  // name. The pages that show texts load the emoticons' list (emotion/faces.js) as DEFAULT_FACES.
  function face(name) {
    const known = (typeof DEFAULT_FACES === 'undefined' ? [] : DEFAULT_FACES).find((f) => f.name === name);
    return known ? el('img', {class: 'emoticon', src: '../emotion/' + known.src, alt: '[' + name + ']', title: name})
      : null;
  }
  // A text with its default emoticons as their pictures, every other piece a text node.
  function withFaces(text) {
    return String(text).split(/(\[[^\[\]\s]{1,16}\])/).filter((piece) => piece !== '')
        .map((piece) => (/^\[.*\]$/.test(piece) && face(piece.slice(1, -1))) || piece);
  }

  // A message's text as a list shows it found by `keyword`: on one line, the first match (letters in any case)
  // marked, with at most `before` characters ahead of it and up to `length` characters in all, cut with "…";
  // without a match, the text's start. The emoticons are pictures, as withFaces gives them.
  function excerpt(text, keyword, before = Infinity, length = Infinity) {
    const chars = Array.from(String(text).replace(/\s+/g, ' ').trim());  // characters, not UTF-16 units
    const lowered = chars.map((c) => c.toLowerCase());
    const wanted = Array.from(String(keyword || '').trim().toLowerCase());
    let at = -1;
    for (let i = 0; wanted.length && at < 0 && i + wanted.length <= chars.length; i++) {
      if (wanted.every((c, j) => lowered[i + j] === c)) at = i;
    }
    const start = at > before ? at - before : 0;
    const end = Math.min(chars.length, Math.max(start + length, at + wanted.length));
    const piece = (from, to) => withFaces(chars.slice(from, to).join(''));
    return [start > 0 ? '…' : null,
      ...(at < 0 ? piece(start, end) : [...piece(start, at), el('mark', {}, chars.slice(at, at + wanted.length).join('')),
        ...piece(at + wanted.length, end)]),
      end < chars.length ? '…' : null].filter(Boolean);
  }

  // A message as the lists of messages show it (the search popup's results, the history): its text around what was
  // searched for, marked, in at most `lines` lines, then who sent it (a ".who" for nameSenders) and when.
  const EXCERPT_BEFORE = 10;  // characters kept ahead of the match
  const LINE_LENGTH = 60;  // characters of a line, at most
  function messageExcerpt(m, keyword, lines = 1) {
    const b = m.baseMessage || m;
    return [el('div', {class: lines > 1 ? 'excerpt lines' : 'excerpt', style: lines > 1 ? {webkitLineClamp: String(lines)} : null},
      ...excerpt(messageText(m), keyword, EXCERPT_BEFORE, LINE_LENGTH * lines)),
    el('div', {class: 'muted'}, el('span', {class: 'who', dataset: {uid: String(b.senderOpenId || '')}}),
        ' ' + formatDay(b.createdAt) + ' ' + formatTime(b.createdAt))];
  }

  // Fills every ".who" element under `container` with the name of the person its data-uid names, asking the user
  // family once per id for what `names` (uid -> name, kept by the page) does not hold yet; the id stays where no
  // name comes.
  function nameSenders(container, names) {
    const unknown = [...new Set(Array.from(container.querySelectorAll('.who'), (n) => n.dataset.uid))]
        .filter((uid) => uid && !names.has(uid));
    unknown.forEach((uid) => names.set(uid, ''));
    const fill = () => container.querySelectorAll('.who').forEach((n) => {
      n.textContent = names.get(n.dataset.uid) || n.dataset.uid;
    });
    fill();
    if (unknown.length === 0) return;
    profiles(unknown).then((people) => {
      for (const p of people) {
        if (p.uid !== undefined && names.has(String(p.uid))) names.set(String(p.uid), p.nick || p.name || '');
      }
      fill();
    }).catch(() => {});  // the ids stay as names
  }

  // A gateway reply the client handed through as text: resolves with its "data", rejects with {code, message}
  // when the gateway or the service behind it refused.
  function gatewayData(reply) {
    const value = parsed(reply);
    if (!value || typeof value !== 'object' || Array.isArray(value)) return Promise.resolve(value);
    if (value.success === false) return Promise.reject({code: value.errorCode, message: String(value.errorMsg || '')});
    const content = value.content;
    if (!content || typeof content !== 'object') return Promise.resolve(value);
    if (content.responseCode !== undefined && Number(content.responseCode) !== 0)
      return Promise.reject({code: content.responseCode, message: String(content.responseMessage || '')});
    return Promise.resolve('data' in content ? parsed(content.data) : content);
  }

  // Only the client's own hosts: a page loads nothing from outside.
  const isClientAddress = (url) => /^http:\/\/[a-z.]*vonmirgov\.example\//.test(url);
  const PICTURE_HOST = 'http://pic.vonmirgov.example/';
  const pictures = new Map();  // avatar media id -> the address of the picture the client keeps ('' while unknown)
  const awaiting = new Map();  // avatar media id -> the set of those who wait for its picture
  // A profile's picture is a media id: the client keeps the picture it fetched for it (for the conversation
  // list, the title bar, the navigation bar) under the last part of the media id's address, on its picture host.
  // The address once known, '' until then; `ready` hears it when it has loaded. A picture the client has not
  // kept stays unknown: the initials stay, not a broken image.
  function pictureOf(avatar, ready) {
    if (!avatar || isClientAddress(avatar)) return avatar || '';
    if (/^[a-z]+:/i.test(avatar)) return '';
    if (pictures.get(avatar)) return pictures.get(avatar);
    if (ready) awaiting.set(avatar, (awaiting.get(avatar) || new Set()).add(ready));
    if (pictures.has(avatar)) return '';
    pictures.set(avatar, '');
    call('util.transferMediaIdToUrl', avatar, 'thumb').then((url) => {
      const name = String(parsed(url) || '').split('?')[0].split('/').pop();
      if (!name) return;
      const probe = new Image();
      probe.onload = () => {
        pictures.set(avatar, probe.src);
        const waiting = awaiting.get(avatar) || new Set();
        awaiting.delete(avatar);
        waiting.forEach((heard) => heard(probe.src));
      };
      probe.src = PICTURE_HOST + encodeURIComponent(name);
    }).catch(() => {});
    return '';
  }

  // Puts the picture of the avatar media id `avatar` over the initials in `node` (an element of class "avatar")
  // once the client keeps it; the initials stay while it loads, or when there is none.
  function showPicture(node, avatar) {
    const show = (url) => node.append(el('img', {src: url, alt: '', onerror: (e) => e.target.remove()}));
    const picture = pictureOf(avatar, show);
    if (picture) show(picture);
    return node;
  }

  // The profiles of user ids, through the user family.
  function profiles(uids) {
    return call('user.batchGetProfile', uids, {forceLocalData: false})
        .then((answer) => items(answer).map((item) => item.userProfile || item));
  }
  // The profile of a user id typed in full: the directory search may not know ids.
  function userById(uid) {
    return profiles([uid]).then((found) => found.filter((p) => String(p.uid) === uid));
  }

  // The heading of a page the message pane shows in place of the chat: a back control that gives the pane back to
  // the conversation list (through `family`'s "backNative"), then the title; without one (the pane's title bar
  // shows it), only the way back.
  function paneHeading(title, family) {
    return el('h1', {class: 'pane-heading'},
        el('button', {class: 'back', title: '返回会话列表', onclick: () => send(family + '.backNative')}, '‹ 返回'),
        title || '');
  }

  // The message pane's title bar above the page shows `title`; its gear opens the settings of the message box
  // `box`. The page works on without it.
  function showHeader(title, box) {
    return call('pzinfo.showHeader', '', title, '', '', box).catch(() => {});
  }

  // Asks in the client's own message box, with 确定 and 取消: resolves true only for 确定 (answer 1).
  function confirm(title, text) {
    return call('window.openMsgBox', title, text, '确定', '取消').then((answer) => Number(answer) === 1);
  }

  // Asks in a box the page draws over itself, for hosts that serve no message box: resolves true only for 确定;
  // 取消, Esc and a click beside the box answer false.
  function confirmInPage(title, text) {
    return new Promise((resolve) => {
      let shade = null;
      const answer = (sure) => {
        document.removeEventListener('keydown', onKey, true);
        shade.remove();
        resolve(sure);
      };
      const onKey = (e) => {
        if (e.key !== 'Escape') return;
        e.preventDefault();
        answer(false);
      };
      const ok = el('button', {class: 'primary', onclick: () => answer(true)}, '确定');
      shade = el('div', {class: 'shade', onclick: (e) => e.target === shade && answer(false)},
          el('div', {class: 'confirm', role: 'alertdialog', 'aria-label': title},
              el('h2', {}, title), el('p', {}, text),
              el('div', {class: 'row end'}, ok, el('button', {onclick: () => answer(false)}, '取消'))));
      document.addEventListener('keydown', onKey, true);
      document.body.append(shade);
      ok.focus();
    });
  }

  // Marks the page as done with its first load, for people and tests alike.
  function ready() {
    document.documentElement.dataset.ready = 'true';
  }

  return {call, send, on, parsed, query, params, el, clear, showError, attempt, errorText, formatSize, formatTime,
    formatDay, openLink, ready, paneHeading, showHeader, items, label, idOf, firstOf, profiles, userById, gatewayData,
    quotation, replyOf, messageText, confirm, confirmInPage, pictureOf, showPicture, face, withFaces, excerpt, messageExcerpt,
    nameSenders};
})();

'use strict';
// The phone page. Every text that comes from the shop goes into the page as
// textContent, never as markup.
(function () {
  const MODES = [['text', '文字'], ['price', '报价'], ['timer', '定时']];
  const STATES = { playing: '播放中', paused: '已暂停', stopped: '已停止' };
  let csrf = '';
  let live = null;
  let retry = null;
  let state = null;
  let volumeTimer = null;
  let ready = false;

  // The moment the page can be used (the pairing form, or the first state
  // shown), for the benchmark's page-ready figure.
  function markReady() {
    if (ready) return;
    ready = true;
    performance.mark('ostrevan-ready');
  }

  const $ = (id) => document.getElementById(id);
  function el(tag, text, cls) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }
  function say(id, text, ok) {
    const e = $(id);
    e.textContent = text || '';
    e.classList.toggle('ok', !!ok);
  }
  function setLink(on) {
    const e = $('link');
    e.textContent = on ? '已连接' : '已断开';
    e.classList.toggle('off', !on);
  }

  async function post(path, body) {
    let response;
    try {
      response = await fetch(path, {
        method: 'POST',
        credentials: 'same-origin',
        headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': csrf },
        body: JSON.stringify(body),
      });
    } catch (e) {
      return { ok: false, error: '已断开，请稍后再试' };
    }
    let answer = {};
    try { answer = await response.json(); } catch (e) { /* no body */ }
    if (response.status === 401) showPairing();
    return { ok: response.ok, status: response.status, error: answer.error || '', body: answer };
  }

  function showPairing() {
    csrf = '';
    if (live) { live.onclose = null; live.close(); live = null; }
    $('remote').hidden = true;
    $('pairing').hidden = false;
    setLink(false);
    $('link').textContent = '未配对';
    markReady();
  }

  function showRemote(name) {
    $('pairing').hidden = true;
    $('remote').hidden = false;
    $('who').textContent = '本机：' + name;
    connect();
  }

  async function start() {
    clearTimeout(retry);
    let session;
    try {
      const response = await fetch('/api/session', { credentials: 'same-origin', cache: 'no-store' });
      session = await response.json();
    } catch (e) {
      setLink(false);
      retry = setTimeout(start, 1000);
      return;
    }
    if (session.paired) {
      csrf = session.csrf;
      showRemote(session.name);
    } else {
      showPairing();
    }
  }

  function connect() {
    if (live) return;
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    const socket = new WebSocket(scheme + location.host + '/api/live');
    live = socket;
    socket.onmessage = (event) => {
      let message;
      try { message = JSON.parse(event.data); } catch (e) { return; }
      if (message.type === 'unpaired') { socket.onclose = null; live = null; showPairing(); return; }
      if (message.type === 'state') { setLink(true); render(message); markReady(); }
    };
    socket.onclose = () => {
      live = null;
      setLink(false);
      retry = setTimeout(start, 1000);
    };
  }

  function render(s) {
    state = s;
    $('nowPlaying').textContent = s.nowPlaying || '无';
    $('nextTask').textContent = s.nextTask ? s.nextTaskTime + '  ' + s.nextTask : '无';
    const missed = $('missed');
    missed.textContent = s.missed.length ? s.missed.join('；') : '无';
    missed.className = s.missed.length ? 'bad' : '';
    const sound = $('sound');
    sound.textContent = s.soundProblem || '正常';
    sound.className = s.soundProblem ? 'bad' : 'good';
    const cloud = $('cloud');
    cloud.textContent = !s.cloudVoice ? '未使用' : (s.cloudProblem || '正常');
    cloud.className = s.cloudProblem ? 'bad' : (s.cloudVoice ? 'good' : '');

    renderQuick(s);
    renderModes(s);

    $('musicState').textContent = s.music.on ? '播放中' : '已关闭';
    $('musicState').className = 'state' + (s.music.on ? ' playing' : '');
    if (volumeTimer === null && document.activeElement !== $('volume')) $('volume').value = s.music.volume;
    $('volumeValue').textContent = $('volume').value;
    $('musicTrack').textContent = s.music.track ? '曲目：' + s.music.track : '';

    const list = $('history');
    list.replaceChildren();
    for (let i = s.history.length - 1; i >= 0; --i) {
      const r = s.history[i];
      const li = el('li', undefined, r.failed ? 'failed' : '');
      li.append(el('span', r.time, 'time'), el('span', '[' + r.tab + '] ' + r.text + ' · ' + r.result +
        (r.reason ? '（' + r.reason + '）' : '')));
      list.append(li);
    }
  }

  function renderQuick(s) {
    const quick = $('quick');
    quick.replaceChildren();
    const seen = new Set();
    for (const t of s.recent.concat(s.textRows)) {
      if (seen.has(t)) continue;
      seen.add(t);
      const b = el('button', t);
      b.title = t;
      b.addEventListener('click', () => announce(t));
      quick.append(b);
    }
  }

  function renderModes(s) {
    const box = $('modes');
    box.replaceChildren();
    for (const [key, label] of MODES) {
      const row = el('div', undefined, 'mode');
      row.id = 'mode-' + key;
      const st = s.modes[key];
      const stateBox = el('span', STATES[st] || st, 'state ' + st);
      stateBox.id = 'state-' + key;
      row.append(el('span', label, 'name'), stateBox);
      for (const [action, text] of [['play', '播放'], ['pause', '暂停'], ['stop', '停止']]) {
        const b = el('button', text);
        b.id = action + '-' + key;
        b.addEventListener('click', async () => {
          const r = await post('/api/control', { mode: key, action: action });
          say('modeMessage', r.ok ? '' : r.error);
        });
        row.append(b);
      }
      const plans = s.plans[key];
      if (plans.length) {
        const select = el('select');
        select.id = 'plan-' + key;
        for (const p of plans) select.append(el('option', p));
        const apply = el('button', '应用预案');
        apply.addEventListener('click', async () => {
          const r = await post('/api/plan', { mode: key, name: select.value });
          say('modeMessage', r.ok ? '已应用预案“' + select.value + '”' : r.error, r.ok);
        });
        row.append(select, apply);
      }
      box.append(row);
    }
  }

  async function announce(text) {
    const r = await post('/api/announce', { text: text, repeat: Number($('repeat').value) });
    say('announceMessage', r.ok ? '已插播' : r.error, r.ok);
    return r.ok;
  }

  function init() {
    for (let i = 1; i <= 10; ++i) $('repeat').append(el('option', String(i)));
    const fromLink = /(?:^#|&)code=(\d{6})/.exec(location.hash);
    if (fromLink) $('code').value = fromLink[1];

    $('pair').addEventListener('click', async () => {
      const code = $('code').value.trim();
      if (!/^\d{6}$/.test(code)) { say('pairMessage', '配对码是 6 位数字'); return; }
      const r = await post('/api/pair', { code: code, name: $('phoneName').value });
      if (!r.ok) { say('pairMessage', r.error || '配对失败'); return; }
      say('pairMessage', '');
      history.replaceState(null, '', '/');
      csrf = r.body.csrf;
      showRemote(r.body.name);
    });
    $('text').addEventListener('input', () => {
      $('count').textContent = [...$('text').value].length + '/500';
    });
    $('announce').addEventListener('click', async () => {
      const text = $('text').value.trim();
      if (!text) { say('announceMessage', '请输入插播的文字'); return; }
      if (await announce(text)) { $('text').value = ''; $('count').textContent = '0/500'; }
    });
    for (const [id, action] of [['musicOn', 'on'], ['musicOff', 'off'], ['musicNext', 'next']]) {
      $(id).addEventListener('click', async () => {
        const r = await post('/api/music', { action: action });
        say('musicMessage', r.ok ? '' : r.error);
      });
    }
    $('volume').addEventListener('input', () => {
      $('volumeValue').textContent = $('volume').value;
      clearTimeout(volumeTimer);
      volumeTimer = setTimeout(async () => {
        volumeTimer = null;
        const r = await post('/api/music', { action: 'volume', volume: Number($('volume').value) });
        say('musicMessage', r.ok ? '' : r.error);
      }, 200);
    });
    $('unpair').addEventListener('click', async () => {
      await post('/api/unpair', {});
      showPairing();
    });
    start();
  }

  document.addEventListener('DOMContentLoaded', init);
})();

// The head office's console. Everything a shop sends is shown through
// textContent: no text from the network ever becomes markup.
'use strict';

const MODES = { text: '文字', price: '报价', timer: '定时' };
const collator = new Intl.Collator('zh-CN', { numeric: true });
const state = {
  session: null,
  shops: new Map(),
  lists: {},
  sortKey: 'shop',
  sortUp: true,
  events: null,
  renderQueued: false,
  pushChecked: false,
};

function $(id) { return document.getElementById(id); }

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === 'className') node.className = v;
    else if (k.startsWith('data-')) node.setAttribute(k, v);
    else node[k] = v;
  }
  for (const c of children) {
    if (c === null || c === undefined) continue;
    node.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return node;
}

function fill(tbody, rows) {
  const frag = document.createDocumentFragment();
  for (const r of rows) frag.append(r);
  tbody.replaceChildren(frag);
}

function timeText(ms) {
  if (!ms) return '—';
  const d = new Date(ms);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

function dateText(d) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

async function api(path, body) {
  const options = { credentials: 'same-origin', headers: {} };
  if (body !== undefined) {
    options.method = 'POST';
    options.headers['Content-Type'] = 'application/json';
    if (state.session) options.headers['X-CSRF-Token'] = state.session.csrf;
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let data = {};
  try { data = await response.json(); } catch (e) { data = { error: `服务器回答 ${response.status}` }; }
  if (response.status === 401 && path !== '/api/login') showLogin();
  if (!response.ok) throw new Error(data.error || `服务器回答 ${response.status}`);
  return data;
}

// ---- sign-in ----

function showLogin() {
  state.session = null;
  if (state.events) { state.events.close(); state.events = null; }
  $('app').hidden = true;
  $('who').hidden = true;
  $('login').hidden = false;
  $('login-user').focus();
}

async function start(session) {
  state.session = session;
  $('login').hidden = true;
  $('app').hidden = false;
  $('who').hidden = false;
  $('user').textContent = `${session.user}（${session.roleName}）`;
  $('chain').textContent = session.chain ? `· ${session.chain}` : '';
  document.body.classList.toggle('viewer', session.role !== 'admin');
  const t0 = performance.now();
  await loadShops();
  document.body.dataset.shopsReadyMs = String(Math.round(performance.now() - t0));
  // From the start of the page's navigation: what a reload costs in all.
  document.body.dataset.readyAtMs = String(Math.round(performance.now()));
  document.body.dataset.ready = '1';
  openEvents();
  refreshState();
}

$('login-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  $('login-error').textContent = '';
  try {
    const session = await api('/api/login', { user: $('login-user').value, password: $('login-password').value });
    $('login-password').value = '';
    await start(session);
  } catch (err) {
    $('login-error').textContent = err.message;
  }
});

$('logout').addEventListener('click', async () => {
  try { await api('/api/logout', {}); } catch (e) { /* signed out anyway */ }
  showLogin();
});

// ---- health ----

function showState(s) {
  const broker = $('broker');
  broker.textContent = s.broker.connected ? '消息服务器：已连接' : `消息服务器：未连接${s.broker.error ? '（' + s.broker.error + '）' : ''}`;
  broker.className = 'pill ' + (s.broker.connected ? 'ok' : 'bad');
  const db = $('database');
  db.textContent = s.database.error ? `数据库出错：${s.database.error}` : `数据库：${s.database.kind} 正常`;
  db.className = 'pill ' + (s.database.error ? 'bad' : 'ok');
  const m = $('malformed');
  m.textContent = s.ingest.malformed ? `格式错误的消息：${s.ingest.malformed}（最近：${s.ingest.lastMalformed}）` : '';
  m.className = 'pill ' + (s.ingest.malformed ? 'warn' : '');
  m.hidden = !s.ingest.malformed;
}

async function refreshState() {
  try { showState(await api('/api/state')); } catch (e) { /* shown by the next event */ }
}

// ---- 门店 ----

async function loadShops() {
  const data = await api('/api/shops');
  state.lists = data.lists || {};
  state.shops.clear();
  for (const row of data.shops) state.shops.set(row.shop, row);
  renderShops();
}

function openEvents() {
  if (state.events) state.events.close();
  const source = new EventSource('/api/events');
  state.events = source;
  source.addEventListener('shops', (e) => {
    const data = JSON.parse(e.data);
    for (const row of data.rows) state.shops.set(row.shop, row);
    queueRender();
  });
  source.addEventListener('state', (e) => showState(JSON.parse(e.data)));
  source.onerror = () => {
    if (source.readyState === EventSource.CLOSED) setTimeout(() => state.session && openEvents(), 3000);
  };
}

function queueRender() {
  if (state.renderQueued) return;
  state.renderQueued = true;
  setTimeout(() => {
    state.renderQueued = false;
    renderShops();
    if (!$('page-push').hidden) loadPushes();
  }, 300);
}

function appliedText(row) {
  const parts = [];
  for (const [mode, sha] of Object.entries(row.applied || {})) {
    const list = state.lists[sha];
    parts.push(`${MODES[mode] || mode}：${list ? `#${list.id} ${list.name}` : '本店自有或未知'}`);
  }
  return parts.join('；') || '—';
}

function playingText(row) {
  if (!row.online) return '—';
  const modes = (row.playing || '').split(',').filter(Boolean).map((m) => MODES[m] || m).join('、');
  const item = row.lastItem ? `「${row.lastItem}」` : '';
  return [modes || '未播放', item].filter(Boolean).join(' ');
}

// What a row shows, worked out once per drawing of the table.
function shopView(row) {
  return { row, playing: playingText(row), applied: appliedText(row) };
}

function viewValue(v, key) {
  switch (key) {
    case 'online': return v.row.online ? 1 : 0;
    case 'playing': return v.playing;
    case 'applied': return v.applied;
    default: return v.row[key] ?? '';
  }
}

function renderShops() {
  const filter = $('shop-filter').value.trim().toLowerCase();
  const which = $('shop-state').value;
  const views = [];
  let online = 0;
  for (const r of state.shops.values()) {
    if (r.online) online += 1;
    if (which === 'online' && !r.online) continue;
    if (which === 'offline' && r.online) continue;
    if (which === 'error' && !r.lastError) continue;
    const v = shopView(r);
    if (filter && ![r.shop, v.playing, r.lastError, v.applied].join(' ').toLowerCase().includes(filter)) continue;
    views.push(v);
  }
  const key = state.sortKey;
  const dir = state.sortUp ? 1 : -1;
  views.sort((a, b) => {
    const x = viewValue(a, key), y = viewValue(b, key);
    if (typeof x === 'number' && typeof y === 'number') return (x - y) * dir || collator.compare(a.row.shop, b.row.shop);
    return collator.compare(String(x), String(y)) * dir;
  });
  fill($('shop-table').tBodies[0], views.map(({ row: r, playing, applied }) => el('tr', { className: r.online ? 'online' : 'offline', 'data-shop': r.shop },
    el('td', {}, r.shop),
    el('td', { className: 'state' }, r.online ? '在线' : '离线'),
    el('td', {}, timeText(r.since)),
    el('td', {}, playing),
    el('td', { className: 'num' }, r.plays),
    el('td', { className: 'num' + (r.failures ? ' bad' : '') }, r.failures),
    el('td', { className: 'error' }, r.lastError || ''),
    el('td', {}, applied))));
  $('shop-summary').textContent = `共 ${state.shops.size} 家，在线 ${online} 家，显示 ${views.length} 家`;
  for (const th of $('shop-table').tHead.rows[0].cells) {
    th.classList.toggle('sorted', th.dataset.key === key);
    th.classList.toggle('down', th.dataset.key === key && !state.sortUp);
  }
  if (!$('page-push').hidden || !$('page-announce').hidden || !$('page-report').hidden) fillStorePickers();
}

$('shop-filter').addEventListener('input', renderShops);
$('shop-state').addEventListener('change', renderShops);
for (const th of $('shop-table').tHead.rows[0].cells) {
  th.addEventListener('click', () => {
    if (state.sortKey === th.dataset.key) state.sortUp = !state.sortUp;
    else { state.sortKey = th.dataset.key; state.sortUp = true; }
    renderShops();
  });
}

// ---- choosing shops ----

function fillStorePickers() {
  const names = [...state.shops.keys()].sort(collator.compare);
  for (const id of ['push-stores', 'announce-stores']) {
    const box = $(id);
    const have = new Set([...box.querySelectorAll('input')].map((i) => i.value));
    if (names.length === have.size && names.every((n) => have.has(n))) continue;
    const checked = new Set([...box.querySelectorAll('input:checked')].map((i) => i.value));
    fill(box, names.map((n) => el('label', { className: 'inline' },
      el('input', { type: 'checkbox', value: n, checked: checked.has(n) }), ' ', n)));
  }
  const list = $('shop-names');
  if (list.options.length !== names.length) fill(list, names.map((n) => el('option', { value: n })));
}

function chosenStores(prefix) {
  const target = document.querySelector(`input[name="${prefix}-target"]:checked`).value;
  if (target === 'all') return [];
  return [...$(`${prefix}-stores`).querySelectorAll('input:checked')].map((i) => i.value);
}

for (const prefix of ['push', 'announce']) {
  for (const radio of document.querySelectorAll(`input[name="${prefix}-target"]`)) {
    radio.addEventListener('change', () => { $(`${prefix}-stores`).hidden = radio.value !== 'some' || !radio.checked; });
  }
}

// ---- 推送 ----

function pushInvalidate() {
  state.pushChecked = false;
  $('push-send').disabled = true;
  $('push-verdict').textContent = '';
  $('push-verdict').className = '';
}

$('push-list').addEventListener('input', pushInvalidate);
$('push-mode').addEventListener('change', pushInvalidate);
$('push-file').addEventListener('change', async () => {
  const file = $('push-file').files[0];
  if (!file) return;
  if (file.size > 1024 * 1024) { $('push-verdict').textContent = '文件大于 1 MB，店铺会拒收'; return; }
  $('push-list').value = await file.text();
  if (!$('push-name').value) $('push-name').value = file.name.replace(/\.xml$/i, '');
  $('push-earlier').value = '';
  pushInvalidate();
  checkList();
});
$('push-earlier').addEventListener('change', async () => {
  const id = $('push-earlier').value;
  if (!id) return;
  try {
    const p = await api(`/api/pushes/${encodeURIComponent(id)}`);
    $('push-mode').value = p.mode;
    $('push-name').value = p.name;
    $('push-list').value = p.list;
    pushInvalidate();
    checkList();
  } catch (err) { $('push-verdict').textContent = err.message; }
});

async function checkList() {
  const verdict = $('push-verdict');
  try {
    const r = await api('/api/check', { mode: $('push-mode').value, list: $('push-list').value });
    state.pushChecked = r.ok;
    verdict.textContent = r.ok ? `店铺检查通过（${r.bytes} 字节）` : `店铺会拒收：${r.why}`;
    verdict.className = r.ok ? 'good' : 'error';
    $('push-send').disabled = !r.ok;
  } catch (err) {
    verdict.textContent = err.message;
    verdict.className = 'error';
  }
}
$('push-check').addEventListener('click', checkList);

$('push-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const result = $('push-result');
  result.textContent = '';
  const stores = chosenStores('push');
  if (document.querySelector('input[name="push-target"]:checked').value === 'some' && !stores.length) {
    result.textContent = '请至少选一家门店';
    return;
  }
  try {
    const r = await api('/api/push', { mode: $('push-mode').value, name: $('push-name').value, list: $('push-list').value, stores });
    result.textContent = `已推送 #${r.id}，等待门店应用`;
    result.className = 'good';
    await loadShops();
    await loadPushes();
  } catch (err) {
    result.textContent = err.message;
    result.className = 'error';
  }
});

async function loadPushes() {
  let data;
  try { data = await api('/api/pushes'); } catch (e) { return; }
  const rows = [];
  for (const p of data.pushes) {
    const details = el('details', {}, el('summary', {}, `${p.applied}/${p.targets}`),
      el('ul', {}, ...p.shops.map((s) => el('li', { className: s.state },
        `${s.shop}：${{ applied: '已应用', refused: '拒收', waiting: '等待', other: '已换成其他列表' }[s.state]}${s.error ? '（' + s.error + '）' : ''}`))));
    rows.push(el('tr', { 'data-push': p.id },
      el('td', {}, `#${p.id}`), el('td', {}, timeText(p.time)), el('td', {}, p.user),
      el('td', {}, MODES[p.mode] || p.mode), el('td', {}, p.name),
      el('td', {}, p.target === '*' ? '全部门店' : p.target.split(',').join('、')),
      el('td', { className: 'applied' }, details),
      el('td', { className: 'num' + (p.refused ? ' bad' : '') }, p.refused),
      el('td', { className: 'num' }, p.waiting)));
  }
  fill($('push-table').tBodies[0], rows);
  const select = $('push-earlier');
  const chosen = select.value;
  fill(select, [el('option', { value: '' }, '—'),
    ...data.pushes.map((p) => el('option', { value: p.id }, `#${p.id} ${MODES[p.mode] || p.mode} ${p.name}`))]);
  select.value = chosen;
}

// ---- 插播 ----

$('announce-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const result = $('announce-result');
  result.textContent = '';
  const stores = chosenStores('announce');
  if (document.querySelector('input[name="announce-target"]:checked').value === 'some' && !stores.length) {
    result.textContent = '请至少选一家门店';
    return;
  }
  try {
    await api('/api/announce', { text: $('announce-text').value, repeat: Number($('announce-repeat').value), stores });
    result.textContent = `已插播到${stores.length ? stores.join('、') : '全部门店'}`;
    result.className = 'good';
  } catch (err) {
    result.textContent = err.message;
    result.className = 'error';
  }
});

// ---- 播放报表 ----

function reportQuery() {
  const q = new URLSearchParams();
  q.set('from', $('report-from').value);
  q.set('to', $('report-to').value);
  for (const k of ['shop', 'tab', 'text']) {
    const v = $(`report-${k}`).value.trim();
    if (v) q.set(k, v);
  }
  return q.toString();
}

async function runReport() {
  const q = reportQuery();
  $('report-csv').href = `/api/report.csv?${q}`;
  $('report-chart').src = `/api/chart.svg?${q}`;
  fill($('plays-table').tBodies[0], []);
  $('plays-note').textContent = '';
  try {
    const r = await api(`/api/report?${q}`);
    const t = r.totals;
    $('report-totals').textContent = `${r.from} 至 ${r.to}：播放 ${t.plays || 0} 次（其中代播 ${t.standIns || 0}），中断 ${t.cuts || 0}，失败 ${t.failures || 0}` +
      (r.more ? `；只显示前 ${r.rows.length} 组，请缩小范围或导出 CSV` : '');
    fill($('report-table').tBodies[0], r.rows.map((row) => el('tr', {},
      el('td', {}, row[0]), el('td', {}, row[1]), el('td', {}, row[2]), el('td', { className: 'text' }, row[3]),
      el('td', { className: 'num' }, row[4]), el('td', { className: 'num' }, row[5]),
      el('td', { className: 'num' }, row[6]), el('td', { className: 'num' + (row[7] ? ' bad' : '') }, row[7]))));
  } catch (err) {
    $('report-totals').textContent = err.message;
  }
}

$('report-form').addEventListener('submit', (e) => { e.preventDefault(); runReport(); });
$('report-plays').addEventListener('click', async () => {
  try {
    const r = await api(`/api/plays?${reportQuery()}`);
    if (r.count > r.limit) {
      $('plays-note').textContent = `共 ${r.count} 条，超过 ${r.limit} 条；请缩小范围，或导出 CSV`;
      return;
    }
    $('plays-note').textContent = `共 ${r.count} 条`;
    fill($('plays-table').tBodies[0], r.rows.map((row) => el('tr', { className: row[5] === '失败' ? 'failed' : '' },
      el('td', {}, row[0]), el('td', {}, row[1]), el('td', {}, row[2]), el('td', { className: 'text' }, row[3]),
      el('td', {}, row[4]), el('td', {}, row[5]), el('td', {}, row[6]))));
  } catch (err) {
    $('plays-note').textContent = err.message;
  }
});

// ---- 操作记录 ----

async function loadAudit() {
  try {
    const r = await api('/api/audit');
    const names = { push: '推送', announce: '插播' };
    fill($('audit-table').tBodies[0], r.rows.map((a) => el('tr', {},
      el('td', {}, timeText(a.time)), el('td', {}, a.user), el('td', {}, names[a.action] || a.action),
      el('td', {}, a.target === '*' ? '全部门店' : a.target), el('td', { className: 'text' }, a.detail))));
  } catch (err) { /* only for 管理员 */ }
}

// ---- pages ----

for (const button of document.querySelectorAll('#tabs button')) {
  button.addEventListener('click', () => {
    for (const b of document.querySelectorAll('#tabs button')) b.classList.toggle('active', b === button);
    for (const page of document.querySelectorAll('.page')) page.hidden = page.id !== `page-${button.dataset.page}`;
    if (['push', 'announce', 'report'].includes(button.dataset.page)) fillStorePickers();
    if (button.dataset.page === 'push') loadPushes();
    if (button.dataset.page === 'report' && !$('report-table').tBodies[0].rows.length) runReport();
    if (button.dataset.page === 'audit') loadAudit();
  });
}

(function init() {
  const today = new Date();
  const from = new Date(today.getTime() - 29 * 86400000);
  $('report-from').value = dateText(from);
  $('report-to').value = dateText(today);
  api('/api/session').then(start).catch(showLogin);
})();

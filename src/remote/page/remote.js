// SPDX-License-Identifier: GPL-3.0-or-later
// The remote page: the state from the program over the WebSocket, the user's choices back.
'use strict';

const lampsBox = document.getElementById('lamps');
const lamps = [];
for (let i = 0; i < 18; ++i) {
  const lamp = document.createElement('div');
  lamp.className = 'lamp';
  lamp.dataset.channel = String(i + 1);
  lampsBox.appendChild(lamp);
  lamps.push(lamp);
}
let texts = {};
let socket = null;
const lists = { presets: 'presets', modes: 'modes', effects: 'effects', sources: 'sources' };

function showTexts() {
  for (const node of document.querySelectorAll('[data-text]')) {
    const text = texts[node.dataset.text];
    if (text !== undefined) node.textContent = text;
  }
  if (texts.title) document.title = texts.title;
}

function fillList(id, list) {
  const select = document.getElementById(id);
  const items = id === 'sources' ? [texts.default_source || ''].concat(list.items) : list.items;
  const selected = id === 'sources' ? list.selected + 1 : list.selected;
  if (select.options.length !== items.length ||
      items.some((item, i) => select.options[i].textContent !== item)) {
    select.replaceChildren(...items.map((item, i) => {
      const option = document.createElement('option');
      option.value = String(id === 'sources' ? i - 1 : i);
      option.textContent = item;
      return option;
    }));
  }
  select.selectedIndex = selected;
  select.dataset.selected = String(selected);
}

function onState(state) {
  if (state.texts) { texts = state.texts; showTexts(); return; }
  if (state.reply) {
    document.getElementById('error').textContent = state.reply === 'error' ? state.error : '';
    return;
  }
  if (state.lamps) {
    state.lamps.forEach((colour, i) => {
      lamps[i].style.backgroundColor = colour || state.off;
      lamps[i].dataset.lit = colour ? '1' : '0';
    });
    document.getElementById('level').value = Math.max(0, state.level);
  }
  for (const [key, id] of Object.entries(lists)) {
    if (state[key]) fillList(id, state[key]);
  }
  document.body.dataset.version = String(state.version);
}

function connect() {
  socket = new WebSocket(`ws://${location.host}/socket`);
  socket.onopen = () => { document.getElementById('lost').hidden = true; };
  socket.onmessage = (event) => onState(JSON.parse(event.data));
  socket.onclose = () => {
    document.getElementById('lost').hidden = false;
    setTimeout(connect, 2000);
  };
}

for (const button of document.querySelectorAll('[data-send]')) {
  button.addEventListener('click', () => socket && socket.send(button.dataset.send));
}
for (const select of document.querySelectorAll('[data-choice]')) {
  select.addEventListener('change', () => socket && socket.send(`${select.dataset.choice} ${select.value}`));
}
connect();

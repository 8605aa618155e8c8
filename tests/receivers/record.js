// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one independent receiver library and prints what it hands over, one JSON line a packet,
// until it is stopped. `ready` first, once it listens.
//   node record.js e131 UNIVERSES          npm e131's Server (drops what it takes as out of order)
//   node record.js sacn UNIVERSES IFACE    npm sacn's Receiver, joined by the interface's address
//   node record.js dmxnet ADDRESS          npm dmxnet's receiver of Art-Net universe 0
// UNIVERSES: comma separated. Times `t` in ms of a monotonic clock.
'use strict';

const [kind, arg, iface] = process.argv.slice(2);
const now = () => Number(process.hrtime.bigint() / 1000n) / 1000;
const out = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const universes = () => arg.split(',').map(Number);

if (kind === 'e131') {
  const e131 = require('e131');
  const server = new e131.Server(universes());
  const seen = (event) => (p) => out({
    t: now(), event, universe: p.getUniverse(), seq: p.getSequenceNumber(),
    terminated: p.getOption(p.Options.TERMINATED), slots: hex(p.getSlotsData()),
  });
  server.on('packet', seen('packet'));
  server.on('packet-out-of-order', seen('out-of-order'));
  server.on('packet-error', (p, err) => out({ t: now(), event: 'error', error: String(err) }));
  server.on('listening', () => setImmediate(() => out({ ready: true })));
} else if (kind === 'sacn') {
  const { Receiver } = require('sacn');
  const receiver = new Receiver({ universes: universes(), iface, reuseAddr: true });
  receiver.on('packet', (p) => out({
    t: now(), event: 'packet', universe: p.universe, seq: p.sequence,
    terminated: (p.options & 0x40) !== 0, priority: p.priority,
    slots: hex(p.payloadAsBuffer || []),
  }));
  receiver.on('PacketOutOfOrder', (e) => out({ t: now(), event: 'out-of-order', error: String(e) }));
  receiver.on('PacketCorruption', (e) => out({ t: now(), event: 'error', error: String(e) }));
  receiver.on('error', (e) => out({ t: now(), event: 'error', error: String(e) }));
  setTimeout(() => out({ ready: true }), 300);
} else if (kind === 'dmxnet') {
  const dmxlib = require('dmxnet');
  const node = new dmxlib.dmxnet({ log: { level: 'error' }, hosts: [arg], sName: 'stand-in',
    lName: 'Art-Net node stand-in' });
  let last = null;  // the datagram being parsed: its sender and sequence
  node.listener4.prependListener('message', (msg, rinfo) => {
    last = { to_seq: msg.length > 12 ? msg[12] : -1, from: rinfo.address };
  });
  const receiver = node.newReceiver({ net: 0, subnet: 0, universe: 0 });
  receiver.on('data', (data) => out({ t: now(), event: 'packet', seq: last.to_seq, slots: hex(data) }));
  node.listener4.on('listening', () => out({ ready: true }));
} else {
  process.stderr.write('unknown receiver ' + kind + '\n');
  process.exit(2);
}

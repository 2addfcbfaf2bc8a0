#!/usr/bin/env python3
"""A TCP proxy on loopback that holds every byte for a fixed time in each
direction, so that a daemon on the same machine looks as far away as one
across a network. Prints "listening on PORT", then serves until killed or
until --lifetime seconds have passed.

Usage: delay_proxy.py --to PORT [--delay-ms ONE_WAY_MS] [--lifetime SECONDS]
"""
import argparse
import asyncio
import socket


async def carry(reader, writer, delay):
    """Copies reader to writer, each piece `delay` seconds after it came."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def take():
        while True:
            data = await reader.read(65536)
            queue.put_nowait((loop.time() + delay, data))
            if not data:
                return

    async def give():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()

    try:
        await asyncio.gather(take(), give())
    except (ConnectionError, OSError):
        pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--to", type=int, required=True)
    parser.add_argument("--delay-ms", type=float, default=10)
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    delay = args.delay_ms / 1000

    async def accept(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.to)
        except OSError:
            client_writer.close()
            return
        for w in (client_writer, server_writer):
            w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # The connection itself takes one round trip too.
        await asyncio.sleep(2 * delay)
        await asyncio.gather(carry(client_reader, server_writer, delay),
                             carry(server_reader, client_writer, delay))
        for w in (client_writer, server_writer):
            w.close()

    server = await asyncio.start_server(accept, "127.0.0.1", 0)
    print(f"listening on {server.sockets[0].getsockname()[1]}", flush=True)
    async with server:
        await asyncio.sleep(args.lifetime)


if __name__ == "__main__":
    asyncio.run(main())

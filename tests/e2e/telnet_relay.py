#!/usr/bin/python3
"""A telnet client's side for transfer tests: takes one connection on the listening socket it
inherits as LISTEN_FD
(a plain byte stream, as lrzsz speaks it), and relays it to the board's telnet port. Toward the
board it doubles 255; from the board it undoubles 255, answers the option requests and strips
the commands. Mode "binary" agrees BINARY both ways; mode "crnul" refuses it and speaks
network-virtual-terminal line ends: a CR sent goes out as CR NUL, a CR NUL received comes in
as CR. Usage: telnet_relay.py BOARD_PORT LISTEN_FD binary|crnul"""
import select
import socket
import sys

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


def main():
    board_port, listen_fd, mode = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    binary = mode == 'binary'
    server = socket.socket(fileno=listen_fd)
    server.settimeout(30)
    local, _ = server.accept()
    board = socket.create_connection(('127.0.0.1', board_port))

    state = 'data'   # data, iac, option, sub, subiac
    verb = 0
    after_cr = False

    def answer(verb, option):
        agree = option in (SGA, ECHO) or (option == BINARY and binary)
        if verb == WILL:
            reply = DO if agree else DONT
        elif verb == DO:
            reply = WILL if agree and option != ECHO else WONT
        else:
            return b''
        return bytes([IAC, reply, option])

    def from_board(data):
        nonlocal state, verb, after_cr
        out, back = bytearray(), bytearray()
        for b in data:
            if state == 'data':
                if b == IAC:
                    state = 'iac'
                    continue
                if not binary and after_cr and b == 0:
                    after_cr = False
                    continue
                after_cr = b == 13
                out.append(b)
            elif state == 'iac':
                if b == IAC:
                    state = 'data'
                    after_cr = False
                    out.append(b)
                elif b == SB:
                    state = 'sub'
                elif WILL <= b <= DONT:
                    verb = b
                    state = 'option'
                else:
                    state = 'data'
            elif state == 'option':
                back += answer(verb, b)
                state = 'data'
            elif state == 'sub':
                if b == IAC:
                    state = 'subiac'
            elif state == 'subiac':
                state = 'data' if b == SE else 'sub'
        return bytes(out), bytes(back)

    def to_board(data):
        out = bytearray()
        for b in data:
            out.append(b)
            if b == IAC:
                out.append(IAC)
            elif b == 13 and not binary:
                out.append(0)
        return bytes(out)

    while True:
        ready, _, _ = select.select([local, board], [], [], 60)
        if not ready:
            break
        if board in ready:
            data = board.recv(65536)
            if not data:
                break
            out, back = from_board(data)
            if back:
                board.sendall(back)
            if out:
                local.sendall(out)
        if local in ready:
            data = local.recv(65536)
            if not data:
                break
            board.sendall(to_board(data))
    local.close()
    board.close()


main()

// Device console: protocol, I/O thread, serial port, socket, error frames.

// Thin stand-ins for the operating system services the program uses.

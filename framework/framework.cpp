// Module framework: module manager, module threads, definitions, books.

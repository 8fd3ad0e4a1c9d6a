// Runtime core: threads, messages, locks, timers, date-time, XML, texts.

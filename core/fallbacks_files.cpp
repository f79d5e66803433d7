// Weak stand-ins the file instructions need from modules not yet linked.
// (None at present: every service they use exists.)

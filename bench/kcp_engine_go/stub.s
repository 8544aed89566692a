// Lets main.go declare the engine's flush without a body (it is bound by go:linkname).

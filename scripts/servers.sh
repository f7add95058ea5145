# Sourced by test.sh: start_servers and stop_servers for the database servers the tests use.
start_servers() { :; }
stop_servers() { :; }

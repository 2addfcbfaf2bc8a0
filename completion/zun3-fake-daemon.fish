# fish completion for zun3-fake-daemon. It takes no operands, so no file
# names are offered but for --tls-cert and --tls-key; --scenario offers the
# scenario names, and the other values are an address, a number or
# PATH=FILE, for which there is nothing to offer.
complete -c zun3-fake-daemon -f
complete -c zun3-fake-daemon -s h -l help -d 'Print a short help and exit'
complete -c zun3-fake-daemon -l version -d 'Print the version and exit'
complete -c zun3-fake-daemon -l scenario -x -d 'How to answer' -a 'healthy version-mismatch unsafe-contract missing-config endpoint-errors status-500 invalid-json empty-json hang close stall trickle chunked big-metrics big-status'
complete -c zun3-fake-daemon -l host -x -d 'Loopback address to bind'
complete -c zun3-fake-daemon -l port -x -d 'Port to bind, 0 for any free one'
complete -c zun3-fake-daemon -l lifetime -x -d 'Exit after this many seconds, 0 for never'
complete -c zun3-fake-daemon -l pause -x -d 'Seconds between trickled pieces'
complete -c zun3-fake-daemon -l request-timeout -x -d 'Seconds a request may take to arrive'
complete -c zun3-fake-daemon -l route -x -d 'Answer PATH with the raw response in FILE (PATH=FILE)'
complete -c zun3-fake-daemon -l metrics-bytes -x -d '/metrics size for big-metrics'
complete -c zun3-fake-daemon -l status-bytes -x -d '/status size for big-status'
complete -c zun3-fake-daemon -l tls-cert -r -F -d 'Serve https with the PEM chain in FILE'
complete -c zun3-fake-daemon -l tls-key -r -F -d 'The PEM private key of the chain'\''s first certificate'

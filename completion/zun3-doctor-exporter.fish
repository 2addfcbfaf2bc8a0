# fish completion for zun3-doctor-exporter. It takes no operands, so no file
# names are offered but for --config.file and --web.config.file; the values
# of --web.listen-address, --web.max-connections, --web.read-header-timeout,
# --timeout-offset, --probe.concurrency and --history.limit are an address
# and numbers, for which there is nothing to offer.
complete -c zun3-doctor-exporter -f
complete -c zun3-doctor-exporter -s h -l help -d 'Print a short help and exit'
complete -c zun3-doctor-exporter -l version -d 'Print the version and exit'
complete -c zun3-doctor-exporter -l config.file -r -F -d 'The modules and the targets that may be probed (YAML)'
complete -c zun3-doctor-exporter -l web.listen-address -x -d 'Where to listen ([HOST]:PORT)'
complete -c zun3-doctor-exporter -l web.config.file -r -F -d 'TLS, client certificates and users'\''s password hashes (YAML)'
complete -c zun3-doctor-exporter -l web.max-connections -x -d 'Connections open at once'
complete -c zun3-doctor-exporter -l web.read-header-timeout -x -d 'Seconds a connection may take to send a request'\''s head'
complete -c zun3-doctor-exporter -l timeout-offset -x -d 'Seconds taken off the scrape timeout for a run'\''s deadline'
complete -c zun3-doctor-exporter -l probe.concurrency -x -d 'Runs at once'
complete -c zun3-doctor-exporter -l history.limit -x -d 'The last probes the page lists with their reports'
complete -c zun3-doctor-exporter -l target.allow-any -d 'Start even though the configuration allows any target'

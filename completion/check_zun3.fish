# fish completion for check_zun3. The plugin takes no operands, so no file
# names are offered; the values of -u/--url and -t/--timeout are a URL and a
# number of seconds, for which there is nothing to offer.
complete -c check_zun3 -f
complete -c check_zun3 -s h -l help -d 'Print a short help and exit'
complete -c check_zun3 -s V -l version -d 'Print the version and exit'
complete -c check_zun3 -s u -l url -x -d 'Where the daemon listens (http:// or https:// URL)'
complete -c check_zun3 -s t -l timeout -x -d 'Seconds allowed for each wait for data'
complete -c check_zun3 -s w -l cert-warning -x -d 'Warn when the certificate expires within DAYS days'
complete -c check_zun3 -s c -l cert-critical -x -d 'Critical when the certificate expires within DAYS days'

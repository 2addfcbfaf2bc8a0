# fish completion for check_zun3. The plugin takes no operands, so no file
# names are offered but for --ca-cert; the values of -u/--url, -t/--timeout,
# -w/--warning, -c/--critical and -C/--certificate are a URL, seconds and
# days, for which there is nothing to offer. Its lines name the command, so
# they complete check_zun3 by any path once loaded; vendor_conf.d/check_zun3.fish
# loads them at startup, the plugin being off PATH.
complete -c check_zun3 -f
complete -c check_zun3 -s h -l help -d 'Print a short help and exit'
complete -c check_zun3 -s V -l version -d 'Print the version and exit'
complete -c check_zun3 -s u -l url -x -d 'Where the daemon listens (http:// or https:// URL)'
complete -c check_zun3 -s t -l timeout -x -d 'Seconds for the whole check[:STATE when they run out]'
complete -c check_zun3 -s w -l warning -x -d 'Warn when the check takes longer (seconds)'
complete -c check_zun3 -s c -l critical -x -d 'Critical when the check takes longer (seconds)'
complete -c check_zun3 -s C -l certificate -x -d 'WARN[,CRIT] days a certificate must have left'
complete -c check_zun3 -l ca-cert -r -F -d 'Trust this PEM file in place of the system store'

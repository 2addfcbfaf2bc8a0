# fish completion for zun3-doctor-textfile. It takes no operands, so no file
# names are offered but for --output; the values of --base-url, --timeout and
# --deadline are a URL and numbers of seconds, for which there is nothing to
# offer.
complete -c zun3-doctor-textfile -f
complete -c zun3-doctor-textfile -s h -l help -d 'Print a short help and exit'
complete -c zun3-doctor-textfile -l base-url -x -d 'Where the daemon listens (http:// or https:// URL)'
complete -c zun3-doctor-textfile -l version -d 'Print the version and exit'
complete -c zun3-doctor-textfile -l timeout -x -d 'Seconds allowed for each wait for data'
complete -c zun3-doctor-textfile -l deadline -x -d 'Seconds the whole run may take'
complete -c zun3-doctor-textfile -l output -r -F -d 'The textfile to write (*.prom)'

@JMP title
